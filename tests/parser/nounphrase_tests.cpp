// Noun phrases: all, all but, both, any, pronouns, strings, numbers, counts,
// plurals, of-phrases, lists, the actor prefix and the parse-noun-list
// operation.
#include <gtest/gtest.h>

#include <map>

#include "parser_internal.h"
#include "parser_world.h"

namespace {

// Two lamps share a noun, with farLamp elsewhere; two boxes share a noun and a plural; three
// equivalent coins; 'on' is both a preposition and the switch's adjective; bob and jim are actors.
const char* const ROOM = R"(
class item: thing ;
lamp: item sdesc = "lamp" noun = 'lamp' adjective = 'brass' location = room ;
redBox: item sdesc = "red box" noun = 'box' adjective = 'red' plural = 'boxes' location = room ;
blueBox: item sdesc = "blue box" noun = 'box' adjective = 'blue' plural = 'boxes' location = room ;
class coin: item sdesc = "coin" noun = 'coin' plural = 'coins' isEquivalent = true ;
coin1: coin location = room ;
coin2: coin location = room ;
coin3: coin location = room ;
key: item sdesc = "key" noun = 'key' location = room ;
frontDoor: item sdesc = "front door" noun = 'door' adjective = 'front' location = room ;
onSwitch: item sdesc = "switch" noun = 'switch' adjective = 'on' location = room ;
bob: item sdesc = "Bob" noun = 'bob' location = room isHim = true validActor = true ;
jim: item sdesc = "Jim" noun = 'jim' location = room isHim = true validActor = true ;
elsewhere: object ;
farLamp: item sdesc = "green lamp" noun = 'lamp' adjective = 'green' location = elsewhere ;
onPrep: object preposition = 'on' sdesc = "on" ;
theArticle: object article = 'the' 'a' ;
ofPrep: object preposition = 'in' sdesc = "in" ;
)";

struct NounPhrases : ::testing::Test {
    ParserWorld w;
    void SetUp() override { ASSERT_TRUE(w.build(ROOM)); }

    // "name/flags" per entry, with the result and the next index.
    struct Read {
        int result = 0;
        int next = 0;
        bool no_match = false;
        std::vector<std::string> entries;
    };
    // Maps an object number back to its source name so expectations read as names; OBJ_NONE prints
    // as "-" and numbers without a listed name print as digits.
    std::string name(std::uint16_t object)
    {
        if (object == OBJ_NONE)
            return "-";
        for (const char* n : {"lamp", "redBox", "blueBox", "coin1", "coin2", "coin3", "key", "frontDoor", "onSwitch",
                              "bob", "jim", "farLamp", "strObj", "numObj"})
            if (w[n] == object)
                return n;
        return std::to_string(object);
    }
    // Reads a noun list from token 0; entries are collected only for a positive result, so errors
    // (-1) and no match (0) leave them empty.
    Read read(const std::string& line, bool complain = true, bool multiple = true, bool actor = false)
    {
        Read r;
        voc_scratch_reset(&w.voc);
        TokenList list = w.tokens(line);
        ObjectListEntry* out = nullptr;
        EXPECT_EQ(w.attempt([&] {
            out = voc_new_object_list(&w.voc);
            r.result = voc_noun_list(&w.voc, list.tokens, list.types, 0, &r.next, complain, out, multiple, actor,
                                     &r.no_match);
        }), 0);
        if (r.result > 0)
            for (int i = 0; !voc_list_end(out[i]); ++i)
                r.entries.push_back(name(out[i].object) + "/" + std::to_string(out[i].flags));
        return r;
    }
};

std::string f(std::uint32_t flags) { return std::to_string(flags); }

TEST_F(NounPhrases, ordinary_phrases_match_every_word)
{
    struct Case {
        const char* line;
        std::vector<std::string> entries;
        int next;
    } cases[] = {
        {"brass lamp", {"lamp/0"}, 2},
        {"the box", {"blueBox/0", "redBox/0"}, 2},
        {"red box and brass lamp", {"redBox/0", "lamp/0"}, 5},
        {"boxes", {"blueBox/" + f(NP_PLURAL), "redBox/" + f(NP_PLURAL)}, 1},
        {"lamp take", {"farLamp/0", "lamp/0"}, 1},
        {"brass lamp, ", {"lamp/0"}, 2},
        {"red", {"redBox/" + f(NP_ENDADJ)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r = read(c.line);
        EXPECT_EQ(r.entries, c.entries);
        EXPECT_EQ(r.next, c.next);
        // The result is the number of entries written.
        EXPECT_EQ(r.result, static_cast<int>(c.entries.size()));
    }
}

TEST_F(NounPhrases, all_both_any_pronouns_strings_and_numbers)
{
    struct Case {
        const char* line;
        std::vector<std::string> entries;
    } cases[] = {
        {"all", {"-/" + f(NP_ALL)}},
        {"all but the brass lamp and the box",
         {"-/" + f(NP_ALL), "lamp/" + f(NP_EXCEPT), "blueBox/" + f(NP_EXCEPT), "redBox/" + f(NP_EXCEPT)}},
        {"all of the boxes", {"blueBox/" + f(NP_PLURAL), "redBox/" + f(NP_PLURAL)}},
        {"both boxes", {"blueBox/" + f(NP_PLURAL), "redBox/" + f(NP_PLURAL)}},
        {"any box", {"blueBox/" + f(NP_ANY), "redBox/" + f(NP_ANY)}},
        {"3 coins", {"coin3/" + f(NP_COUNT | NP_PLURAL), "coin2/" + f(NP_COUNT | NP_PLURAL),
                     "coin1/" + f(NP_COUNT | NP_PLURAL)}},
        {"it and them", {"-/" + f(NP_IT), "-/" + f(NP_THEM)}},
        {"him, her", {"-/" + f(NP_HIM), "-/" + f(NP_HER)}},
        {"\"hello\"", {"-/" + f(NP_STRING)}},
        {"42", {"-/" + f(NP_NUMBER)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read(c.line).entries, c.entries);
    }
}

TEST_F(NounPhrases, failed_phrases_are_shortened_before_of_or_a_preposition)
{
    // The whole phrase matches nothing, so the reader trims it at "of", keeps "key" with
    // NP_TRIMMED and stops at index 1.
    Read r = read("key of the front door");
    EXPECT_EQ(r.entries, std::vector<std::string>{"key/" + f(NP_TRIMMED)});
    EXPECT_EQ(r.next, 1);

    // "brass on" matches nothing; trimming before "on" leaves "brass", which ends in an adjective
    // and therefore carries both flags.
    r = read("brass on");  // "on" is also an adjective of the switch
    EXPECT_EQ(r.entries, std::vector<std::string>{"lamp/" + f(NP_ENDADJ | NP_TRIMMED)});
    EXPECT_EQ(r.next, 1);
}

TEST_F(NounPhrases, errors_and_no_match_are_reported)
{
    struct Case {
        const char* line;
        int result;
        const char* message;
    } cases[] = {
        {"all of", -1, "I think you left something out after \"all of\"."},
        {"any of", -1, "I think you left something out after \"any of\"."},
        {"both of", -1, "There's something missing after \"both of\"."},
        {"the", -1, "An article must be followed by a noun."},
        {"the, lamp", -1, "An article must be followed by a noun."},
        {"green box", 0, "I don't see any green box here."},
    };
    // Syntax errors return -1 and no match returns 0, each with its message printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read(c.line).result, c.result);
        EXPECT_EQ(w.take_output(), c.message);
    }
    // With complain false, the no-match case prints nothing and only sets no_match.
    Read r = read("green box", false);
    EXPECT_TRUE(r.no_match);
    EXPECT_EQ(w.take_output(), "");
}

TEST_F(NounPhrases, the_actor_prefix_names_one_actor)
{
    auto actor = [&](const std::string& line, int* next) {
        TokenList list = w.tokens(line);
        char buffer[VOC_LINE_SIZE] = "";
        std::uint16_t found = OBJ_NONE;
        EXPECT_EQ(w.attempt([&] { found = voc_find_actor(&w.voc, list.tokens, list.types, 0, next, buffer); }), 0);
        return found;
    };
    int next = 0;
    // "bob ," takes two tokens, so next is 2; with no actor, next stays 0; two actors give
    // OBJ_NONE with next at -1 and a message.
    EXPECT_EQ(actor("bob, take lamp", &next), w["bob"]);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(actor("take lamp", &next), OBJ_NONE);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(actor("bob and jim, take lamp", &next), OBJ_NONE);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(w.take_output(), "You can only speak to one person at a time.");
}

TEST(NounPhraseLimits, a_word_naming_too_many_objects_is_refused_and_long_phrases_are_safe)
{
    ParserWorld w;
    std::string source = "class pebble: thing noun = 'pebble' location = room ;\n";
    // Two hundred and five pebbles all answer to "pebble", too many for one word, so the list is
    // refused with -1.
    for (int i = 0; i < 205; ++i)
        source += "p" + std::to_string(i) + ": pebble ;\n";
    ASSERT_TRUE(w.build(source));
    TokenList list = w.tokens("pebble");
    ObjectListEntry* out = nullptr;
    int next = 0;
    bool no_match = false;
    int result = 0;
    ASSERT_EQ(w.attempt([&] {
        out = voc_new_object_list(&w.voc);
        result = voc_noun_list(&w.voc, list.tokens, list.types, 0, &next, true, out, true, false, &no_match);
    }), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(w.take_output(), "The word \"pebble\" refers to too many objects.");

    // Hundreds of phrases joined by "and", and a phrase hundreds of words long.
    std::string many;
    std::string longest;
    for (int i = 0; i < 300; ++i) {
        many += "room and ";
        longest += "of pebble ";
    }
    // Three hundred "room and" phrases and a phrase built from three hundred "of pebble" pairs
    // must finish without error and never yield more than VOC_MAX_OBJECTS entries.
    for (const std::string& line : {many, longest}) {
        voc_scratch_reset(&w.voc);
        list = w.tokens(line);
        ASSERT_EQ(w.attempt([&] {
            out = voc_new_object_list(&w.voc);
            result = voc_noun_list(&w.voc, list.tokens, list.types, 0, &next, true, out, true, false, &no_match);
        }), 0);
        EXPECT_LE(result, VOC_MAX_OBJECTS);
    }
}

TEST_F(NounPhrases, parse_noun_list_operation_gives_phrases_with_indexes)
{
    TokenList list = w.tokens("take red box and brass lamp");
    ASSERT_EQ(w.attempt([&] {
        push_logical(&w.run, false);
        push_logical(&w.run, true);
        push_logical(&w.run, true);
        push_number(&w.run, 2);
        // The tokens are pushed last, so they end up on top of the stack, followed by their types
        // and then the number and logical arguments.
        voc_push_numbers(&w.voc, reinterpret_cast<const std::int32_t*>(list.types), list.count);
        voc_push_tokens(&w.voc, list.tokens, list.count);
        voc_builtin_parse_noun_list(&w.voc);
    }), 0);
    StackEntry result = pop_value(&w.run);
    ASSERT_EQ(result.type, TYPE_LIST);
    // [7, [2, 3, redBox, 0], [5, 6, lamp, 0]]
    std::vector<std::uint8_t> expected = {TYPE_NUMBER, 7, 0, 0, 0};
    // Each sublist is TYPE_LIST with a two-byte length that counts itself but not the type byte,
    // followed by numbers as a type byte plus four little-endian bytes and an object as a type
    // byte plus two. Here s has 21 bytes, so s[1] is 20.
    auto sub = [&](int first, int last, std::uint16_t object) {
        std::vector<std::uint8_t> s = {TYPE_LIST, 0, 0, TYPE_NUMBER, std::uint8_t(first), 0, 0, 0,
                                       TYPE_NUMBER, std::uint8_t(last), 0, 0, 0, TYPE_OBJECT,
                                       std::uint8_t(object & 0xFF), std::uint8_t(object >> 8),
                                       TYPE_NUMBER, 0, 0, 0, 0};
        s[1] = static_cast<std::uint8_t>(s.size() - 1);
        expected.insert(expected.end(), s.begin(), s.end());
    };
    // Word indexes count from 1: "red box" is words 2 to 3, "brass lamp" is 5 to 6, and the
    // leading 7 is one past the six words.
    sub(2, 3, w["redBox"]);
    sub(5, 6, w["lamp"]);
    // read_u16le gives the list's length including its two length bytes, so the copy runs from
    // byte 2 to that offset.
    std::vector<std::uint8_t> got(result.bytes + 2, result.bytes + read_u16le(result.bytes));
    EXPECT_EQ(got, expected);
}

TEST_F(NounPhrases, random_lines_never_break_the_tokenizer_or_the_phrase_reader)
{
    const std::string alphabet = "abxyz lampboxred \"'.,!?;:-0123456789#\\\xC0\xE0\xFF";
    std::uint32_t seed = 12345;
    auto next_random = [&] {
        // A fixed seed makes every run produce the same 500 lines, so a failing line can be
        // reproduced; each call yields 15 bits.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 500; ++round) {
        std::string line;
        // Lines are 0 to 126 characters long.
        std::size_t length = next_random() % 127;
        for (std::size_t i = 0; i < length; ++i)
            line += alphabet[next_random() % alphabet.size()];
        voc_scratch_reset(&w.voc);
        int error = w.attempt([&] {
            TokenList list;
            // A line the tokenizer refuses gives a negative count, and that round ends there.
            if (voc_tokenize_line(&w.voc, line.c_str(), &list, true, next_random() % 2, false) < 0)
                return;
            for (int i = 0; i < list.count; ++i)
                list.types[i] = voc_word_types(&w.voc, list.tokens[i], voc_token_length(list.tokens[i]), false);
            // The reader is started at every token, with the actor flag alternating by start % 2.
            for (int start = 0; start < list.count; ++start) {
                VocScratchMark mark(&w.voc);
                ObjectListEntry* out = voc_new_object_list(&w.voc);
                int next = 0;
                bool no_match = false;
                voc_noun_list(&w.voc, list.tokens, list.types, start, &next, true, out, true, start % 2, &no_match);
            }
        });
        // Any error code fails the test, and the failing line is printed.
        ASSERT_EQ(error, 0) << line;
        // Output is drained so one round's messages do not pile up into the next.
        w.take_output();
    }
}

} // namespace
