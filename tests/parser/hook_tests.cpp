// The game's parser hooks: unknown verbs, unknown words in a phrase, the
// disambiguation hook, the noun-phrase hook and the which-question hook.
#include <gtest/gtest.h>

#include "parser_internal.h"
#include "parser_world.h"

namespace {

// The hooks fix the answers the tests expect: getVerb's parseUnknownDobj always gives lamp,
// pickVerb's disambigDobj answers [2 redBox], parseNounPhrase claims only the word 'magic' and
// otherwise returns 2, and the verb and which hooks print markers that show up in the output.
const char* const HOOKED = R"(
class item: thing verDoGet(actor) = { } ;
lamp: item sdesc = "lamp" noun = 'lamp' location = room ;
redBox: item sdesc = "red box" noun = 'box' adjective = 'red' location = room ;
blueBox: item sdesc = "blue box" noun = 'box' adjective = 'blue' location = room ;
getVerb: object verb = 'get' sdesc = "get"
    validDo(actor, obj, seqno) = { return obj.location = actor.location; }
    parseUnknownDobj(actor, prep, io, wordlist) = { return lamp; }
;
pickVerb: object verb = 'pick' sdesc = "pick"
    validDo(actor, obj, seqno) = { return obj.location = actor.location; }
    disambigDobj(actor, prep, io, verprop, wordlist, objlist, flaglist, numberWanted, isAmbiguous, silent) =
    {
        return [2 redBox];
    }
;
endCommand: function(actor, verb, dobjs, prep, iobj, status) { "[end of turn]"; }
parseUnknownVerb: function(actor, wordlist, typelist, errnum) { "[unknown verb]"; return 3; }
parseNounPhrase: function(wordlist, typelist, current, complain, actorCheck)
{
    if (wordlist[current] = 'magic') return [current + 1 lamp];
    return 2;
}
parseDisambig: function(nameString, objList) { "[which?]"; }
)";

struct Hooks : ::testing::Test {
    ParserWorld w;
    char line[VOC_LINE_SIZE] = "";
    void SetUp() override { ASSERT_TRUE(w.build(HOOKED)); }

    // Tokenizes the text, checks its words, reads one noun list starting at token 0, then resolves
    // it for the given verb with verDoGet as the verification property; status stays -1 if an
    // error interrupts before voc_resolve.
    int resolve(const std::string& text, const char* verb, std::vector<std::uint16_t>* objects)
    {
        int status = -1;
        // Object lists come from scratch space, so each call starts from an empty scratch area.
        voc_scratch_reset(&w.voc);
        TokenList list = w.tokens(text);
        EXPECT_EQ(w.attempt([&] {
            char copy[VOC_LINE_SIZE] = "";
            voc_check_words(&w.voc, &list, copy);
            ObjectListEntry* in = voc_new_object_list(&w.voc);
            ObjectListEntry* out = voc_new_object_list(&w.voc);
            int next = 0;
            bool no_match = false;
            voc_noun_list(&w.voc, list.tokens, list.types, 0, &next, true, in, true, false, &no_match);
            status = voc_resolve(&w.voc, out, in, PROP_DEFAULT_DIRECT, PROP_IS_VALID_DIRECT, w["verDoGet"],
                                 list.tokens, OBJ_NONE, OBJ_NONE, w[verb], OBJ_NONE, line, false);
            for (int i = 0; !voc_list_end(out[i]); ++i)
                objects->push_back(out[i].object);
        }), 0);
        return status;
    }
};

TEST_F(Hooks, the_unknown_verb_hook_takes_the_sentence_and_ends_the_turn)
{
    TokenList list = w.tokens("xyzzy the lamp now");
    int next = -1;
    int result = -1;
    ASSERT_EQ(w.attempt([&] {
        // The hook prints its marker and returns 3; voc_unknown_verb then reports 1 with next at
        // 2, and endCommand's marker shows that the turn was ended after the hook.
        result = voc_unknown_verb(&w.voc, OBJ_NONE, list.tokens, list.types, &next, 17, nullptr);
    }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(w.take_output(), "[unknown verb][end of turn]");
}

TEST_F(Hooks, an_unknown_word_goes_to_the_verbs_hook)
{
    std::vector<std::uint16_t> objects;
    // "blorb" is unknown, so getVerb's parseUnknownDobj supplies lamp and unknown_left drops back
    // to 0; pickVerb has no such hook, so resolution restarts.
    EXPECT_EQ(resolve("blorb", "getVerb", &objects), VOC_RESOLVE_OK);
    EXPECT_EQ(objects, std::vector<std::uint16_t>{w["lamp"]});
    EXPECT_EQ(w.voc.unknown_left, 0);

    objects.clear();
    EXPECT_EQ(resolve("blorb", "pickVerb", &objects), VOC_RESOLVE_RESTART);
}

TEST_F(Hooks, the_disambiguation_hook_answers_instead_of_a_question)
{
    std::vector<std::uint16_t> objects;
    // Both boxes match "box", but pickVerb's disambigDobj picks redBox, so no question is printed.
    EXPECT_EQ(resolve("box", "pickVerb", &objects), VOC_RESOLVE_OK);
    EXPECT_EQ(objects, std::vector<std::uint16_t>{w["redBox"]});
    EXPECT_EQ(w.take_output(), "");
}

TEST_F(Hooks, the_which_hook_asks_and_the_reply_still_chooses)
{
    // The queued reply answers the question; getVerb has no disambigDobj, so parseDisambig prints
    // "[which?]" first and "blue" then selects blueBox.
    w.replies({"blue"});
    std::vector<std::uint16_t> objects;
    EXPECT_EQ(resolve("box", "getVerb", &objects), VOC_RESOLVE_OK);
    EXPECT_EQ(objects, std::vector<std::uint16_t>{w["blueBox"]});
    EXPECT_EQ(w.take_output().find("[which?]"), 0u);
}

TEST_F(Hooks, the_noun_phrase_hook_may_read_a_phrase_itself)
{
    TokenList list = w.tokens("magic lamp");
    ObjectListEntry* out = nullptr;
    int next = 0;
    bool no_match = false;
    int result = 0;
    ASSERT_EQ(w.attempt([&] {
        out = voc_new_object_list(&w.voc);
        // At index 0 the hook sees 'magic' and returns [1 lamp], so the phrase ends at next = 1
        // with lamp.
        result = voc_noun_phrase(&w.voc, list.tokens, list.types, 0, &next, true, out, false, &no_match);
    }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(out[0].object, w["lamp"]);
    // Declined (2): the built-in reader runs.
    ASSERT_EQ(w.attempt([&] {
        // At index 1 the word is "lamp", so the hook returns 2 and the built-in reader finds lamp
        // itself.
        result = voc_noun_phrase(&w.voc, list.tokens, list.types, 1, &next, true, out, false, &no_match);
    }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out[0].object, w["lamp"]);
}

TEST(HookLimits, deeply_nested_all_but_ends_in_an_error_not_a_crash)
{
    ParserWorld w;
    ASSERT_TRUE(w.build("lamp: thing noun = 'lamp' location = room ;\n"));
    std::string line;
    // Four hundred levels of "all but" must be stopped; either the reader finishes or scratch runs
    // out with ERR_SCRATCH_FULL, and any other error fails the test.
    for (int i = 0; i < 400; ++i)
        line += "all but ";
    line += "lamp";
    voc_scratch_reset(&w.voc);
    TokenList list;
    int error = w.attempt([&] {
        voc_tokenize_line(&w.voc, line.c_str(), &list, true, false, true);
        for (int i = 0; i < list.count; ++i)
            list.types[i] = voc_word_types(&w.voc, list.tokens[i], voc_token_length(list.tokens[i]), false);
        ObjectListEntry* out = voc_new_object_list(&w.voc);
        int next = 0;
        bool no_match = false;
        voc_noun_list(&w.voc, list.tokens, list.types, 0, &next, true, out, true, false, &no_match);
    });
    EXPECT_TRUE(error == 0 || error == ERR_SCRATCH_FULL) << error;
}

} // namespace
