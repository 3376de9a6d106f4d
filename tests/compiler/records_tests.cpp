// Object, inheritance and vocabulary records, templates, the required-object
// slots and the small tables, and the written file read back.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests that compile small game sources with compile_game and check the records the compiler puts
// into the game image. They cover how each kind of property value is encoded, and the inheritance
// and vocabulary records. They also cover verb templates, synonyms and redirections, what modify
// and replace do to an earlier definition, and the required-object slots and optional word tables.
// Local helpers look up an object's inheritance record and flatten its vocabulary into sortable
// strings. The last test writes the image out under each option combination and reads it back.
struct ValueCase {
    const char* name;
    const char* value;     // written as `p = VALUE`
    std::uint8_t type;
    const char* payload;   // hex
};

// Each row compiles as one property value and must come back with this type byte and these exact
// payload bytes. String payloads start with a two-byte length that counts itself: the empty string
// is 02 00, and 'xyzzy' is 07 00 followed by its five bytes. The constant 2 * 60 is folded to 120,
// stored as 78 00 00 00. The last row checks that bytes outside ASCII are copied unchanged.
const ValueCase kValues[] = {
    {"number", "5", TYPE_NUMBER, "05 00 00 00"},
    {"negative_number", "-1", TYPE_NUMBER, "FF FF FF FF"},
    {"folded_constant", "2 * 60", TYPE_NUMBER, "78 00 00 00"},
    {"string", "'xyzzy'", TYPE_STRING, "07 00 78 79 7A 7A 79"},
    {"empty_string", "''", TYPE_STRING, "02 00"},
    {"print_string", "\"lamp\"", TYPE_PRINT_STRING, "06 00 6C 61 6D 70"},
    {"object", "target", TYPE_OBJECT, "01 00"},
    {"nil", "nil", TYPE_NIL, ""},
    {"true", "true", TYPE_TRUE, ""},
    {"property_pointer", "&sdesc", TYPE_PROPERTY, "08 00"},
    {"function", "fn", TYPE_FUNCTION, "02 00"},
    {"list_without_commas", "[target 3 'x' [1 2] nil &sdesc]", TYPE_LIST,
     "1F 00 02 01 00 01 03 00 00 00 03 03 00 78 07 0C 00 01 01 00 00 00 01 02 00 00 00 05 0D 08 00"},
    {"cyrillic_bytes_pass_through", "'\xEB\xE0\xEC\xEF\xE0'", TYPE_STRING, "07 00 EB E0 EC EF E0"},
};

class ValueTable : public ::testing::TestWithParam<ValueCase> {};

// Every declaration shares one source, so target and fn exist before obj refers to them. The
// object and function payloads therefore depend on the numbers the compiler gives these two
// declarations.
TEST_P(ValueTable, stored_in_its_encoding)
{
    Compiled c = compile_game(std::string("target: object ;\nfn: function { }\nobj: object p = ") +
                              GetParam().value + " ;");
    ASSERT_TRUE(c.ok) << c.messages;
    GameProperty p = c.property("obj", "p");
    EXPECT_EQ(p.type, GetParam().type);
    EXPECT_EQ(hex(p.value), GetParam().payload);
    // Every value written directly in the source carries the initial-value flag, whatever its
    // type.
    EXPECT_EQ(p.flags, PROP_FLAG_INITIAL);
}

// Each instance is named after its row's name field, so a failure names the value form that broke.
INSTANTIATE_TEST_SUITE_P(Properties, ValueTable, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Finds the inheritance record by a linear search over the image, matching on the object's number.
// The pointer points into c.image and is valid only while c lives. It is nullptr when the object
// has no record, as for functions.
const GameInheritance* inheritance_of(const Compiled& c, const std::string& name)
{
    std::uint16_t n = c.number(name);
    for (const GameInheritance& r : c.image.inheritance)
        if (r.object == n)
            return &r;
    return nullptr;
}

// Turns each vocabulary entry of the named object into "part:word1[+word2]/flags", for example
// "2:pick+up/0" for a two-word verb. The list is sorted so that tests compare it without depending
// on the order the compiler emitted the words.
std::vector<std::string> words_of(const Compiled& c, const std::string& name)
{
    std::uint16_t n = c.number(name);
    std::vector<std::string> out;
    for (const GameWord& w : c.image.vocabulary)
        if (w.object == n)
            out.push_back(std::to_string(w.part) + ":" + w.word1 + (w.word2.empty() ? "" : "+" + w.word2) +
                          "/" + std::to_string(w.flags));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Records, classes_superclasses_and_contents_on_demand)
{
    Compiled c = compile_game("class thing: object weight = 1 ;\n"
                              "class holder: object ;\n"
                              "box: thing, holder weight = 2 ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    GameObjectData box = c.object("box");
    EXPECT_FALSE(box.is_class());
    EXPECT_EQ(box.superclasses, (std::vector<std::uint16_t>{c.number("thing"), c.number("holder")}));
    EXPECT_TRUE(c.object("thing").is_class());
    // contents is not written for box, yet it appears with the demand type, meaning the value is
    // computed when asked for.
    EXPECT_EQ(c.property("box", "contents").type, TYPE_DEMAND);
    const GameInheritance* r = inheritance_of(c, "thing");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags & INHFLAG_CLASS, INHFLAG_CLASS);
    // Functions get no inheritance record.
    EXPECT_EQ(inheritance_of(c, "init"), nullptr);
}

TEST(Records, vocabulary_with_inherited_words_and_two_word_verbs)
{
    Compiled c = compile_game("class lampClass: object noun = 'lamp' adjective = 'Brass' ;\n"
                              "lamp: lampClass noun = 'lantern' 'lamp' ;\n"
                              "takeV: object verb = 'take' 'pick up' ;\n"
                              "key: object adjective = 'keeper\\'s' 'a\\\\b' ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    // The class's words reach the instance with flags 2, while the instance's own words have flags
    // 0. Words are stored in lower case: 'Brass' becomes "brass".
    EXPECT_EQ(words_of(c, "lamp"), (std::vector<std::string>{"3:lamp/0", "3:lantern/0", "4:brass/2"}));
    // On the class itself its own words carry flags 1. The next test shows the same 1 and 2
    // pattern through modify.
    EXPECT_EQ(words_of(c, "lampClass"), (std::vector<std::string>{"3:lamp/1", "4:brass/1"}));
    EXPECT_EQ(words_of(c, "takeV"), (std::vector<std::string>{"2:pick+up/0", "2:take/0"}));
    // Escapes in a word stand for the character itself.
    EXPECT_EQ(words_of(c, "key"), (std::vector<std::string>{"4:a\\b/0", "4:keeper's/0"}));
    EXPECT_EQ(inheritance_of(c, "lamp")->flags & INHFLAG_HAS_VOCABULARY, INHFLAG_HAS_VOCABULARY);
    // Vocabulary goes into the vocabulary table and the has-vocabulary flag, not into an ordinary
    // noun property.
    EXPECT_FALSE(c.has_property("lamp", "noun"));
}

TEST(Records, static_and_inherited_locations)
{
    Compiled c = compile_game("room: object ;\n"
                              "class fixture: object location = room ;\n"
                              "plain: object ;\n"
                              "bolt: plain, fixture ;\n"
                              "ghost: fixture location = nil ;\n"
                              "mover: fixture location = { return room; } ;\n"
                              "chair: object location = room ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    std::uint16_t room = c.number("room");
    EXPECT_EQ(inheritance_of(c, "chair")->location, room);
    // A location written on the object itself fills location and leaves inherited_location empty.
    // bolt, next, shows the opposite case.
    EXPECT_EQ(inheritance_of(c, "chair")->inherited_location, OBJ_NONE);
    // bolt writes no location, so it takes room from fixture, its second superclass, as
    // inherited_location. plain, listed first, has no location.
    EXPECT_EQ(inheritance_of(c, "bolt")->location, OBJ_NONE);
    EXPECT_EQ(inheritance_of(c, "bolt")->inherited_location, room);
    // An explicit nil does not count as no location: it sets its own flag and also stops fixture's
    // room from being inherited.
    EXPECT_EQ(inheritance_of(c, "ghost")->flags & INHFLAG_LOCATION_NIL, INHFLAG_LOCATION_NIL);
    EXPECT_EQ(inheritance_of(c, "ghost")->inherited_location, OBJ_NONE);
    // A location given as code can't be known statically, so no object is recorded for it.
    EXPECT_EQ(inheritance_of(c, "mover")->location, OBJ_NONE);
    EXPECT_EQ(c.property("chair", "location").type, TYPE_OBJECT);
}

TEST(Records, verb_templates_synonyms_and_redirection)
{
    Compiled c = compile_game("withPrep: object ;\n"
                              "lid: object ;\n"
                              "askVerb: object doAction = 'Ask' ioAction(withPrep) = [disambigDobjFirst] 'AskWith' ;\n"
                              "box: object doSynonym('Open') = 'Unlock' 'Pry' ioSynonym('PutIn') = 'Insert' "
                              "doClose -> lid ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    GameObjectData verb = c.object("askVerb");
    const GameProperty* tpl = nullptr;
    for (const GameProperty& p : verb.properties)
        if (p.number == PROP_TEMPLATE2)
            tpl = &p;
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->type, TYPE_TEMPLATE2);
    // Builds the two little-endian bytes of a symbol's number. The expected bytes are then written
    // in terms of numbers the compiler gave out, not fixed values.
    auto w = [&](const char* name) { return hex({std::uint8_t(c.number(name)), std::uint8_t(c.number(name) >> 8)}); };
    // The compiler derives the property names from the action strings: 'Ask' gives verDoAsk and
    // doAsk, and 'AskWith' gives the io pair plus a do pair. withPrep appears as the preposition
    // of the second template. The disambigDobjFirst option shows up as the 01 near the end.
    EXPECT_EQ(hex(tpl->value), "02 FF FF 00 00 00 00 " + w("verDoAsk") + " " + w("doAsk") +
                                   " 00 00 00 00 00 00 " + w("withPrep") + " " + w("verIoAskWith") + " " +
                                   w("ioAskWith") + " " + w("verDoAskWith") + " " + w("doAskWith") +
                                   " 01 00 00 00 00 00");
    // A synonym stores the number of the property it stands for, so verDoUnlock holds verDoOpen's
    // number. Each name in the list, such as 'Pry', gets both its verDo and do properties.
    EXPECT_EQ(c.property("box", "verDoUnlock").type, TYPE_SYNONYM);
    EXPECT_EQ(hex(c.property("box", "verDoUnlock").value), w("verDoOpen"));
    EXPECT_EQ(hex(c.property("box", "doPry").value), w("doOpen"));
    EXPECT_EQ(hex(c.property("box", "ioInsert").value), w("ioPutIn"));
    // doClose -> lid creates both verDoClose and doClose as redirections, with the target object
    // lid as their value.
    EXPECT_EQ(c.property("box", "verDoClose").type, TYPE_REDIRECT);
    EXPECT_EQ(hex(c.property("box", "doClose").value), w("lid"));
}

TEST(Records, modify_moves_the_earlier_definition_to_a_hidden_class)
{
    Compiled c = compile_game("room: object ;\n"
                              "key: object sdesc = \"key\" noun = 'key' weight = 1 location = room ;\n"
                              "modify key weight = 2 adjective = 'brass' ldesc = { inherited.ldesc; } ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    GameObjectData key = c.object("key");
    ASSERT_EQ(key.superclasses.size(), 1u);
    // After modify, key has exactly one superclass, a new hidden class holding the earlier
    // definition.
    std::uint16_t hidden = key.superclasses[0];
    // The hidden class is numbered after key, so key keeps the number that other code already
    // refers to.
    EXPECT_GT(hidden, c.number("key"));
    EXPECT_EQ(hex(c.property("key", "weight").value), "02 00 00 00");
    // sdesc was only in the earlier definition, so it now lives on the hidden class and key only
    // inherits it.
    EXPECT_FALSE(c.has_property("key", "sdesc"));
    bool found = false;
    for (const GameRecord& r : c.image.records)
        if (r.number == hidden) {
            GameObjectData h = decode_object(r.data.data(), r.data.size());
            EXPECT_TRUE(h.is_class());
            found = true;
        }
    EXPECT_TRUE(found);
    // The vocabulary of both definitions ends up on key with flags 0, as if written on key itself.
    EXPECT_EQ(words_of(c, "key"), (std::vector<std::string>{"3:key/0", "4:brass/0"}));
    // The static location from the earlier definition still holds after the modify.
    EXPECT_EQ(inheritance_of(c, "key")->location, c.number("room"));
}

TEST(Records, repeated_modify_chains_and_instances_see_every_word)
{
    Compiled c = compile_game("class lamp: object noun = 'lamp' weight = 1 ;\n"
                              "modify lamp adjective = 'old' weight = 2 ;\n"
                              "modify lamp weight = 3 m = { return inherited.m; } ;\n"
                              "myLamp: lamp ;\n");
    ASSERT_TRUE(c.ok) << c.messages;
    GameObjectData lamp = c.object("lamp");
    EXPECT_TRUE(lamp.is_class());
    ASSERT_EQ(lamp.superclasses.size(), 1u);
    // lamp -> second state -> first state
    const GameRecord* second = nullptr;
    for (const GameRecord& r : c.image.records)
        if (r.number == lamp.superclasses[0])
            second = &r;
    ASSERT_NE(second, nullptr);
    GameObjectData s = decode_object(second->data.data(), second->data.size());
    ASSERT_EQ(s.superclasses.size(), 1u);
    // Each modify adds one more hidden state, so the chain runs lamp, then the second state, then
    // the first. The second state's superclass must be another hidden record, not lamp itself.
    EXPECT_NE(s.superclasses[0], c.number("lamp"));
    EXPECT_EQ(hex(c.property("lamp", "weight").value), "03 00 00 00");
    // lamp stays a class, so its words keep flag 1. This includes 'old', which was added by the
    // first modify.
    EXPECT_EQ(words_of(c, "lamp"), (std::vector<std::string>{"3:lamp/1", "4:old/1"}));
    // An instance declared after both modifies sees words from every stage, with the inherited
    // flag 2.
    EXPECT_EQ(words_of(c, "myLamp"), (std::vector<std::string>{"3:lamp/2", "4:old/2"}));
}

TEST(Records, replace_keeps_the_number_and_drops_the_rest)
{
    Compiled c = compile_game("key: object noun = 'key' weight = 1 ;\n"
                              "f: function { return 1; }\n"
                              "replace key: object noun = 'rod' ;\n"
                              "replace f: function { return 2; }\n");
    ASSERT_TRUE(c.ok) << c.messages;
    // replace discards the earlier object entirely: weight is gone and only the new noun 'rod'
    // remains.
    EXPECT_FALSE(c.has_property("key", "weight"));
    EXPECT_EQ(words_of(c, "key"), (std::vector<std::string>{"3:rod/0"}));
    // The replaced function's code is exactly what compiling the new body alone would produce.
    EXPECT_EQ(hex(c.function("f")), "4D 00 18 00 00 01 02 00 00 00 17 21 17");
}

TEST(Records, required_slots_and_small_tables)
{
    Compiled c = compile_game("preinit: function { }\n"
                              "commandPrompt: function(t) { }\n"
                              "fmtYou: object ;\n"
                              "formatstring 'You' youProp;\n"
                              "compoundWord 'ON' 'to' 'onto';\n"
                              "specialWords 'of', 'and', 'then', 'all' = 'everything', 'both', 'but' = 'except',"
                              " 'one', 'ones', 'it', 'them', 'him', 'her', 'any' = 'either';\n");
    ASSERT_TRUE(c.ok) << c.messages;
    ASSERT_TRUE(c.image.required.has_value());
    const auto& req = *c.image.required;
    // The required table always has REQ_SLOT_COUNT entries. Slots the game leaves unfilled hold
    // OBJ_NONE, as the preparse hook slot does here.
    ASSERT_EQ(req.size(), REQ_SLOT_COUNT);
    // The source declares neither Me nor init, yet the test expects both names to resolve and to
    // fill these slots.
    EXPECT_EQ(req[REQ_PLAYER_ACTOR], c.number("Me"));
    EXPECT_EQ(req[REQ_START_FUNCTION], c.number("init"));
    EXPECT_EQ(req[REQ_PROMPT_HOOK], c.number("commandPrompt"));
    EXPECT_EQ(req[REQ_PREPARSE_HOOK], OBJ_NONE);
    EXPECT_EQ(c.image.preinit, c.number("preinit"));
    ASSERT_TRUE(c.image.format_strings.has_value());
    // Format-string names and compound words are stored in lower case: 'You' becomes "you" and
    // 'ON' becomes "on".
    EXPECT_EQ(c.image.format_strings->at(0).name, "you");
    EXPECT_EQ(c.image.format_strings->at(0).property, c.number("youProp"));
    ASSERT_TRUE(c.image.compound_words.has_value());
    EXPECT_EQ(c.image.compound_words->at(0).first, "on");
    EXPECT_EQ(c.image.compound_words->at(0).replacement, "onto");
    ASSERT_TRUE(c.image.special_words.has_value());
    const auto& sw = *c.image.special_words;
    // Thirteen words are listed and three of them have an '=' alternative, giving 16 entries. Each
    // alternative follows its word and keeps the same code. So "all" is at index 3 and
    // "everything" at 4, and "either" is last at 15 with the code for any.
    ASSERT_EQ(sw.size(), 16u);
    EXPECT_EQ(sw[3].code, SPECWORD_ALL);
    EXPECT_EQ(sw[4].text, "everything");
    EXPECT_EQ(sw[15].code, SPECWORD_ANY);
    EXPECT_EQ(sw[15].text, "either");
    // youProp is the last property created, so the property count equals its number.
    EXPECT_EQ(*c.image.property_count, c.number("youProp"));
}

TEST(Records, no_tables_when_the_game_defines_none)
{
    Compiled c = compile_game("");
    ASSERT_TRUE(c.ok) << c.messages;
    EXPECT_FALSE(c.image.special_words.has_value());
    EXPECT_FALSE(c.image.compound_words.has_value());
    EXPECT_FALSE(c.image.preinit.has_value());
    // With no properties of its own, the count stays at the last fixed property number. None of
    // the optional tables are written.
    EXPECT_EQ(*c.image.property_count, PROP_LAST_FIXED);
}

TEST(Records, fixed_property_names_have_their_numbers)
{
    Compiled c = compile_game("x: object sdesc = \"x\" thedesc = \"the x\" validDoList = nil isThem = true ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // Fixed property names resolve to their predefined numbers rather than to freshly allocated
    // ones.
    EXPECT_EQ(c.number("sdesc"), PROP_SHORT_DESC);
    EXPECT_EQ(c.number("thedesc"), PROP_DEFINITE_DESC);
    EXPECT_EQ(c.number("validDoList"), PROP_SCOPE_DIRECT);
    EXPECT_EQ(c.number("isThem"), PROP_TAKES_THEM);
}

TEST(Records, properties_may_share_a_name_with_a_built_in)
{
    Compiled c = compile_game("x: object input = 'typed' save = { return input(); } ;\n"
                              "f: function { return x.input + x.save; }\n");
    ASSERT_TRUE(c.ok) << c.messages;
    EXPECT_EQ(c.property("x", "input").type, TYPE_STRING);
    std::uint16_t input = c.number("input");
    // Inside the method, input() still calls the built-in even though x has a property of the same
    // name. Inside f, x.input and x.save are plain property fetches, each using that property's
    // number.
    EXPECT_EQ(hex(c.property("x", "save").value), "18 00 00 1E 00 1C 00 17 21 17");
    EXPECT_EQ(hex(c.function("f")), "4D 00 18 00 00 3E 00 " + hex({std::uint8_t(c.number("x")), 0}) + " " +
                                        hex({std::uint8_t(input), 0}) + " 3E 00 " +
                                        hex({std::uint8_t(c.number("x")), 0}) + " " +
                                        hex({std::uint8_t(c.number("save")), 0}) + " 05 17 21 17");
}

TEST(Records, written_file_reads_back_scrambled_and_with_fast_load)
{
    Compiled c = compile_game("room: object sdesc = \"Room\" noun = 'room' ;\n"
                              "compoundWord 'in' 'to' 'into';\n"
                              "f: function(x) { return x + 1; }\n");
    ASSERT_TRUE(c.ok) << c.messages;
    // All four combinations of scrambling and fast load must read back into records, vocabulary
    // and inheritance equal to the originals. The layout must also report which options were used.
    for (bool scramble : {false, true})
        for (bool fast : {false, true}) {
            GameWriteOptions w;
            w.scramble = scramble;
            w.seed = 0x42;
            w.increment = 0x07;
            w.fast_load = fast;
            std::vector<std::uint8_t> bytes = write_game_image(c.image, w);
            GameFileLayout layout;
            GameImage back = read_game_image(bytes.data(), bytes.size(), &layout);
            EXPECT_EQ(back.records, c.image.records);
            EXPECT_EQ(back.vocabulary, c.image.vocabulary);
            EXPECT_EQ(back.inheritance, c.image.inheritance);
            EXPECT_EQ(layout.scrambled, scramble);
            EXPECT_EQ(layout.fast_load, fast);
        }
}

} // namespace
