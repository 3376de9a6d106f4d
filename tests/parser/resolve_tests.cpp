// Object resolution: scope, reach, verification, all and all but, pronouns,
// strings and numbers, counts and interchangeable objects, the which-question
// and its reply, silent mode and the resolve-objects operation.
#include <gtest/gtest.h>

#include <algorithm>

#include "memcache.h"
#include "objects.h"

#include "parser_internal.h"
#include "parser_world.h"

namespace {

// "box" is ambiguous between the two boxes. The three coins are isEquivalent. heavyRock's verDoGet
// prints a refusal. farLamp, glassBall and moon are in elsewhere; only the ball and the moon are
// visible. newNumbered gives button3 for 3 and nil otherwise. getVerb's default list is the lamp
// and both boxes; dropVerb's is the lamp alone.
const char* const WORLD = R"(
class item: thing
    verDoGet(actor) = { }
    cantReach(actor) = { "You can't reach "; self.thedesc; ". "; }
;
lamp: item sdesc = "lamp" noun = 'lamp' adjective = 'brass' location = room ;
redBox: item sdesc = "red box" noun = 'box' adjective = 'red' plural = 'boxes' location = room ;
blueBox: item sdesc = "blue box" noun = 'box' adjective = 'blue' plural = 'boxes' location = room ;
class coin: item sdesc = "coin" noun = 'coin' plural = 'coins' isEquivalent = true ;
coin1: coin location = room ;
coin2: coin location = room ;
coin3: coin location = room ;
heavyRock: item sdesc = "heavy rock" noun = 'rock' adjective = 'heavy' location = room
    verDoGet(actor) = { "It's too heavy. "; }
;
lightRock: item sdesc = "light rock" noun = 'rock' adjective = 'light' location = room ;
elsewhere: object ;
farLamp: item sdesc = "green lamp" noun = 'lamp' adjective = 'green' location = elsewhere ;
glassBall: item sdesc = "ball" noun = 'ball' location = elsewhere isVisible(actor) = { return true; } ;
moon: item sdesc = "moon" noun = 'moon' location = elsewhere isVisible(actor) = { return true; }
    cantReach = "The moon is out of reach. "
;
theArticle: object article = 'the' ;
button: item sdesc = "button" noun = 'button' adjective = '#' location = room
    anyvalue(n) = { return n; }
    newNumbered(actor, verb, num) = { if (num = 3) return button3; return nil; }
;
button3: item sdesc = "button 3" location = room ;
getVerb: object verb = 'get' sdesc = "get"
    validDo(actor, obj, seqno) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return [lamp redBox blueBox]; }
;
dropVerb: object verb = 'drop' sdesc = "drop"
    validDo(actor, obj, seqno) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return [lamp]; }
;
)";

struct Resolution : ::testing::Test {
    ParserWorld w;
    // When a reply is a new command, voc_resolve copies the reply text here, and tests compare it.
    char line[VOC_LINE_SIZE] = "";
    void SetUp() override { ASSERT_TRUE(w.build(WORLD)); }

    struct Result {
        int status = -1;
        std::vector<std::string> objects;
        std::string output;
    };
    // Maps an object number back to its symbol for readable comparisons. Objects not in the list
    // show as their number.
    std::string name(std::uint16_t object)
    {
        for (const char* n : {"lamp", "redBox", "blueBox", "coin1", "coin2", "coin3", "heavyRock", "lightRock",
                              "farLamp", "glassBall", "strObj", "numObj", "button3"})
            if (w[n] == object)
                return n;
        return std::to_string(object);
    }
    // Parses the first noun phrase from token 0, then resolves it as a direct object with verDoGet
    // as the verification property and the chosen verb. The other object arguments are OBJ_NONE.
    Result resolve(const std::string& text, const char* verb = "getVerb", bool silent = false)
    {
        Result r;
        // Each call starts with an empty scratch area, so several resolves in one test don't pile
        // up lists.
        voc_scratch_reset(&w.voc);
        TokenList list = w.tokens(text);
        int error = w.attempt([&] {
            ObjectListEntry* in = voc_new_object_list(&w.voc);
            ObjectListEntry* out = voc_new_object_list(&w.voc);
            int next = 0;
            bool no_match = false;
            // Parses from token 0 into in; next and no_match are outputs this helper ignores.
            voc_noun_list(&w.voc, list.tokens, list.types, 0, &next, true, in, true, false, &no_match);
            r.status = voc_resolve(&w.voc, out, in, PROP_DEFAULT_DIRECT, PROP_IS_VALID_DIRECT, w["verDoGet"],
                                   list.tokens, OBJ_NONE, OBJ_NONE, w[verb], OBJ_NONE, line, silent);
            // out ends at the entry for which voc_list_end is true.
            for (int i = 0; !voc_list_end(out[i]); ++i)
                r.objects.push_back(name(out[i].object));
        });
        EXPECT_EQ(error, 0);
        // Output is taken after the error frame, so it includes messages and which-questions
        // printed during resolution.
        r.output = w.take_output();
        return r;
    }
};

using Names = std::vector<std::string>;

TEST_F(Resolution, unambiguous_phrases_resolve_within_reach_and_verification)
{
    Result r = resolve("lamp");  // the green lamp is elsewhere
    EXPECT_EQ(r.status, VOC_RESOLVE_OK);
    EXPECT_EQ(r.objects, Names{"lamp"});

    r = resolve("rock");  // the heavy rock refuses, silently
    EXPECT_EQ(r.objects, Names{"lightRock"});
    EXPECT_EQ(r.output, "");

    // The green lamp exists but is neither visible nor here, so the result is NOT_HERE rather than
    // UNREACHABLE.
    r = resolve("green lamp");
    EXPECT_EQ(r.status, VOC_RESOLVE_NOT_HERE);
    EXPECT_EQ(r.output, "I don't see any green lamp here.");

    // The ball is visible but outside validDo's reach, so item's cantReach method explains.
    r = resolve("ball");
    EXPECT_EQ(r.status, VOC_RESOLVE_UNREACHABLE);
    EXPECT_EQ(r.output, "You can't reach the ball.");

    // A print-string explanation leaves nothing behind on the stack.
    StackEntry* depth = w.run.stack_top;
    // The moon's cantReach is a string property instead of a method.
    r = resolve("moon");
    EXPECT_EQ(r.status, VOC_RESOLVE_UNREACHABLE);
    EXPECT_EQ(r.output, "The moon is out of reach.");
    EXPECT_EQ(w.run.stack_top, depth);
}

TEST_F(Resolution, all_and_all_but_use_the_verbs_default_list)
{
    Result r = resolve("all");
    EXPECT_EQ(r.objects, (Names{"lamp", "redBox", "blueBox"}));
    // "all but" removes the named objects from the verb's default list.
    r = resolve("all but the brass lamp and the red box");
    EXPECT_EQ(r.objects, Names{"blueBox"});
    // dropVerb's default list holds only the lamp, so excluding it leaves nothing.
    r = resolve("all but the brass lamp", "dropVerb");
    EXPECT_EQ(r.status, VOC_RESOLVE_ALL_NOTHING);
    EXPECT_EQ(r.output, "I don't see what you're referring to.");
}

TEST_F(Resolution, counts_plurals_and_interchangeable_objects)
{
    // Interchangeable coins resolve to one of them without asking.
    Result r = resolve("coin");
    EXPECT_EQ(r.status, VOC_RESOLVE_OK);
    EXPECT_EQ(r.objects.size(), 1u);
    EXPECT_EQ(r.output, "");

    r = resolve("2 coins");
    EXPECT_EQ(r.objects.size(), 2u);
    // Only three coins are in reach, so a count of 5 gives TOO_FEW and names the number seen.
    r = resolve("5 coins");
    EXPECT_EQ(r.status, VOC_RESOLVE_TOO_FEW);
    EXPECT_EQ(r.output, "I only see 3 of those.");
    r = resolve("boxes");
    EXPECT_EQ(r.objects.size(), 2u);
}

TEST_F(Resolution, numbered_objects_give_the_instance_for_the_typed_number)
{
    // The typed number goes to newNumbered: 3 yields button3, 4 yields nil (NO_INSTANCE), and no
    // number gives NEED_NUMBER.
    EXPECT_EQ(resolve("button 3").objects, Names{"button3"});
    EXPECT_EQ(resolve("button 4").status, VOC_RESOLVE_NO_INSTANCE);
    Result r = resolve("button");
    EXPECT_EQ(r.status, VOC_RESOLVE_NEED_NUMBER);
    EXPECT_EQ(r.output, "You'll have to be more specific about which button you mean.");
}

TEST_F(Resolution, an_ambiguous_phrase_asks_which_and_reads_the_reply)
{
    // The reply is queued before resolving, because the which-question reads its answer from the
    // front end.
    w.replies({"red"});
    Result r = resolve("box");
    EXPECT_EQ(r.status, VOC_RESOLVE_OK);
    EXPECT_EQ(r.objects, Names{"redBox"});
    // The question must open the output; the rest of the text is not checked.
    EXPECT_EQ(r.output.find("Which box do you mean, the blue box, or the red box?"), 0u) << r.output;

    // "ones" keeps every candidate.
    w.replies({"ones"});
    r = resolve("box");
    EXPECT_EQ(r.objects, (Names{"blueBox", "redBox"}));

    w.replies({"green", "blue"});  // names nothing offered: message 16
    r = resolve("box");
    EXPECT_EQ(r.status, VOC_RESOLVE_REPLY_NOTHING);
    EXPECT_NE(r.output.find("You don't see any green box here."), std::string::npos) << r.output;
}

TEST_F(Resolution, a_reply_that_is_a_command_replaces_the_line)
{
    // A reply that reads as a command is copied into line, and redo is set.
    w.replies({"drop the lamp"});
    Result r = resolve("box");
    EXPECT_EQ(r.status, VOC_RESOLVE_NEW_COMMAND);
    EXPECT_TRUE(w.voc.redo);
    EXPECT_STREQ(line, "drop the lamp");

    // redo is cleared by hand so the second case shows that it sets redo again.
    w.voc.redo = false;
    w.replies({"frobnicate it"});
    r = resolve("box");
    // This case sets redo and copies the line just like the first; only the status differs.
    EXPECT_EQ(r.status, VOC_RESOLVE_RESTART);
    EXPECT_TRUE(w.voc.redo);
    EXPECT_STREQ(line, "frobnicate it");
}

TEST_F(Resolution, silent_mode_returns_every_candidate_of_an_ambiguous_phrase)
{
    // Silent mode asks nothing, prints nothing and hands back both boxes.
    Result r = resolve("box", "getVerb", true);
    EXPECT_EQ(r.status, VOC_RESOLVE_AMBIGUOUS);
    EXPECT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.output, "");
}

TEST_F(Resolution, pronouns_follow_the_last_resolved_objects)
{
    // No pronouns have been set yet.
    Result r = resolve("it");
    EXPECT_EQ(r.status, VOC_RESOLVE_PRONOUN);
    EXPECT_EQ(r.output, "I don't know what you're referring to with 'it'.");

    // Each entry gives an object with null pointers and a zero; the empty entry ends the list.
    ObjectListEntry two[3] = {{w["redBox"], nullptr, nullptr, nullptr, 0},
                              {w["blueBox"], nullptr, nullptr, nullptr, 0},
                              {}};
    ASSERT_EQ(w.attempt([&] { voc_set_pronouns(&w.voc, two); }), 0);
    // With two objects set, "it" still fails while "them" yields both.
    EXPECT_EQ(resolve("it").status, VOC_RESOLVE_PRONOUN);
    r = resolve("them");
    EXPECT_EQ(r.objects, (Names{"redBox", "blueBox"}));

    ObjectListEntry one[2] = {{w["lamp"], nullptr, nullptr, nullptr, 0}, {}};
    ASSERT_EQ(w.attempt([&] { voc_set_pronouns(&w.voc, one); }), 0);
    EXPECT_EQ(resolve("it").objects, Names{"lamp"});
}

TEST_F(Resolution, strings_and_numbers_become_the_special_objects_with_their_value)
{
    Result r = resolve("\"hello\"");
    EXPECT_EQ(r.objects, Names{"strObj"});
    std::uint8_t type = 0;
    std::uint16_t offset = find_property(w.cache, w["strObj"], PROP_VALUE, &type);
    ASSERT_NE(offset, 0);
    EXPECT_EQ(type, TYPE_STRING);

    r = resolve("42");
    EXPECT_EQ(r.objects, Names{"numObj"});
    offset = find_property(w.cache, w["numObj"], PROP_VALUE, &type);
    ASSERT_NE(offset, 0);
    EXPECT_EQ(type, TYPE_NUMBER);
    // The object must be locked to read its bytes and unlocked afterwards. The value follows the
    // property header.
    const std::uint8_t* object = mcm_lock(w.cache, w["numObj"]);
    EXPECT_EQ(read_i32le(object + offset + PROP_HEADER_SIZE), 42);
    mcm_unlock(w.cache, w["numObj"]);
}

TEST_F(Resolution, resolve_objects_operation_answers_status_and_objects)
{
    // Arguments are pushed from last to first, so the silent flag goes in first and Me ends on
    // top.
    TokenList list = w.tokens("get box");
    ASSERT_EQ(w.attempt([&] {
        // The noun list as parseNounList gives it: [3, [2, 2, redBox, 0, blueBox, 0]].
        push_logical(&w.run, true);  // silent
        push_number(&w.run, 0);
        push_object(&w.run, w["blueBox"]);
        push_number(&w.run, 0);
        push_object(&w.run, w["redBox"]);
        push_number(&w.run, 2);
        push_number(&w.run, 2);
        build_list_from_stack(&w.run, 6);
        push_number(&w.run, 3);
        build_list_from_stack(&w.run, 2);
        voc_push_tokens(&w.voc, list.tokens, list.count);
        push_property(&w.run, w["verDoGet"]);
        push_number(&w.run, 1);
        push_nil(&w.run);
        push_nil(&w.run);
        push_object(&w.run, w["getVerb"]);
        push_object(&w.run, w["Me"]);
        voc_builtin_resolve_objects(&w.voc);
    }), 0);
    // Because the call is silent and the phrase ambiguous, the list holds the AMBIGUOUS status
    // followed by both boxes in the order they were pushed.
    StackEntry result = pop_value(&w.run);
    ASSERT_EQ(result.type, TYPE_LIST);
    // A list begins with a two-byte length that counts itself, so its elements run from bytes+2 to
    // bytes+length. Each element is a type byte and a little-endian payload: four bytes for a
    // number, two for an object.
    std::vector<std::uint8_t> got(result.bytes + 2, result.bytes + read_u16le(result.bytes));
    std::uint16_t red = w["redBox"], blue = w["blueBox"];
    std::vector<std::uint8_t> expected = {TYPE_NUMBER, VOC_RESOLVE_AMBIGUOUS, 0, 0, 0,
                                          TYPE_OBJECT, std::uint8_t(red), std::uint8_t(red >> 8),
                                          TYPE_OBJECT, std::uint8_t(blue), std::uint8_t(blue >> 8)};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(w.take_output(), "");
}

TEST_F(Resolution, resolve_objects_operation_survives_odd_lists_from_the_game)
{
    // No tokens at all, indexes out of range, a string where an object goes.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        int error = w.attempt([&] {
            push_nil(&w.run);
            push_number(&w.run, 0);
            push_text(&w.run, "odd", 3);
            push_number(&w.run, NP_STRING);
            push_object(&w.run, w["lamp"]);
            push_number(&w.run, -3);
            push_number(&w.run, 500);
            build_list_from_stack(&w.run, 6);
            push_number(&w.run, 1);
            build_list_from_stack(&w.run, 2);
            if (variant == 0) {
                build_list_from_stack(&w.run, 0);
            } else {
                push_text(&w.run, "x", 1);
                build_list_from_stack(&w.run, 1);
            }
            push_property(&w.run, w["verDoGet"]);
            push_number(&w.run, 1);
            push_nil(&w.run);
            push_nil(&w.run);
            push_object(&w.run, w["getVerb"]);
            push_object(&w.run, w["Me"]);
            voc_builtin_resolve_objects(&w.voc);
        });
        // The only demands are no error and a list result; the list's contents are not checked.
        EXPECT_EQ(error, 0);
        if (error == 0) {
            EXPECT_EQ(pop_value(&w.run).type, TYPE_LIST);
        }
        // Output is drained so the next variant starts empty.
        w.take_output();
    }
}

} // namespace
