// A game compiled by quillon-compile loads with its objects, words,
// inheritance records and required objects in place, in every file form the
// compiler writes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "loader_fixture.h"

namespace {

// "object 15 lantern" lines of the compiler's symbol listing.
std::map<std::string, std::uint16_t> symbols()
{
    // Reads whitespace-separated triples of kind, number and name, ignoring the kind. Reading
    // stops at the first triple that fails to parse, and a later name overwrites an earlier one. A
    // missing listing yields an empty map, which the test asserts against.
    std::map<std::string, std::uint16_t> numbers;
    std::ifstream in(std::string(LOADER_GAMES) + "/plain.sym");
    std::string kind, name;
    unsigned number;
    while (in >> kind >> number >> name)
        numbers[name] = static_cast<std::uint16_t>(number);
    return numbers;
}

struct Words {
    std::vector<std::string> all;
};

// A voc_iterate callback that renders one definition as "word [second] object/part/flags". The
// second word's bytes follow the first in the entry's text, length1 bytes in.
void collect(void* data, WordEntry* w, WordDefinition* d)
{
    std::ostringstream line;
    line << std::string(reinterpret_cast<const char*>(word_text(w)), w->length1);
    if (w->length2)
        line << ' ' << std::string(reinterpret_cast<const char*>(word_text(w)) + w->length1, w->length2);
    line << " " << d->object << "/" << int(d->part) << "/" << int(d->flags);
    static_cast<Words*>(data)->all.push_back(line.str());
}

} // namespace

TEST(CompiledGame, loads_with_objects_words_and_required_objects_in_place)
{
    auto n = symbols();
    ASSERT_FALSE(n.empty());
    std::vector<std::string> first_words;
    // Each file form is loaded both on demand and with preloading, six loads in all, each in a
    // fresh Runtime.
    for (const char* form : {"plain", "scrambled", "fast"}) {
        for (int loader_flags : {0, LOAD_PRELOAD}) {
            SCOPED_TRACE(std::string(form) + (loader_flags ? " preloaded" : ""));
            Runtime rt;
            ASSERT_EQ(rt.load_file(std::string(LOADER_GAMES) + "/" + form + ".gam", loader_flags), 0);

            // n is a non-const std::map, so a name absent from the listing is inserted as 0. That
            // shows up as an expectation mismatch rather than a crash.
            EXPECT_EQ(rt.voc.required[REQ_PLAYER_ACTOR], n["Me"]);
            EXPECT_EQ(rt.voc.player_actor, n["Me"]);
            EXPECT_EQ(rt.voc.required[REQ_ACCESS_VERB], n["takeVerb"]);
            EXPECT_EQ(rt.voc.required[REQ_STRING_OBJECT], n["strObj"]);
            EXPECT_EQ(rt.voc.required[REQ_REPEAT_VERB], n["againVerb"]);
            EXPECT_EQ(rt.voc.required[REQ_START_FUNCTION], n["init"]);
            EXPECT_EQ(rt.voc.required[REQ_EMPTY_COMMAND_HOOK], n["pardon"]);
            EXPECT_EQ(rt.voc.required[REQ_PROMPT_HOOK], n["commandPrompt"]);
            EXPECT_EQ(rt.voc.required[REQ_PREPARSE_HOOK], OBJ_NONE);
            EXPECT_EQ(rt.preinit, n["preinit"]);
            // The timestamp is compared as 24 raw bytes, with no terminator expected.
            EXPECT_EQ(std::memcmp(rt.voc.timestamp, "Tue Dec 15 09:00:00 2026", 24), 0);

            std::uint16_t lantern = n["lantern"];
            EXPECT_EQ(rt.lookup("lantern", PROP_NOUN), lantern);
            EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), lantern);
            EXPECT_EQ(rt.lookup("light", PROP_NOUN), lantern);  // from "modify"
            EXPECT_EQ(rt.lookup("brass", PROP_ADJECTIVE), lantern);
            EXPECT_EQ(rt.lookup("lamps", PROP_PLURAL), lantern);
            EXPECT_EQ(rt.lookup("pick", "up", PROP_VERB), n["takeVerb"]);
            EXPECT_EQ(rt.lookup("onto", PROP_PREPOSITION), n["onPrep"]);
            ASSERT_NE(rt.voc.special_words, nullptr);
            ASSERT_NE(rt.voc.compound_words, nullptr);

            // "modify" keeps the original under another name as the only
            // superclass of the modified object.
            InheritanceRecord* r = voc_inheritance(&rt.voc, lantern);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->location, n["startroom"]);
            ASSERT_EQ(r->superclass_count, 1);
            EXPECT_EQ(inh_superclasses(r)[0], n["lantern@1"]);
            r = voc_inheritance(&rt.voc, n["lantern@1"]);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->superclass_count, 2);
            EXPECT_EQ(inh_superclasses(r)[0], n["lightSource"]);
            EXPECT_EQ(inh_superclasses(r)[1], n["container"]);
            InheritanceRecord* item = voc_inheritance(&rt.voc, n["item"]);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->flags & INHFLAG_CLASS);

            // definer reports which object supplies the property. verDoTake must come from the
            // kept original and weight from the modifying object itself.
            std::uint16_t definer = 0;
            EXPECT_NE(lookup_property(rt.cache, lantern, n["verDoTake"], &definer, false, nullptr), 0);
            EXPECT_EQ(definer, n["lantern@1"]);
            EXPECT_NE(lookup_property(rt.cache, lantern, n["weight"], &definer, false, nullptr), 0);
            EXPECT_EQ(definer, lantern);
            // Locking reads init in on first use. Its code must begin with the argument-count
            // check, and the unlock balances the lock.
            const std::uint8_t* code = mcm_lock(rt.cache, n["init"]);
            EXPECT_EQ(code[0], OP_CHECK_ARG_COUNT);
            mcm_unlock(rt.cache, n["init"]);

            Words words;
            voc_iterate(&rt.voc, OBJ_NONE, collect, &words);
            // Sorted because iteration order is not what is compared. The first load's list
            // becomes the reference, so every form and loading mode must give identical
            // vocabulary.
            std::sort(words.all.begin(), words.all.end());
            if (first_words.empty())
                first_words = words.all;
            EXPECT_EQ(words.all, first_words);
        }
    }
}
