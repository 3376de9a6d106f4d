// The other built-ins of the group: regular expressions, system information,
// output capture, keys and dialogs, the vocabulary and the parser's state.
#include <gtest/gtest.h>

#include <string>

#include "builtin_world.h"
#include "fake_front_end.h"
#include "formatter.h"
#include "host_channel.h"

namespace {

// The formatter outlives a world and keeps its capture object, which lives in
// the world's cache: a test that captured forgets it before the cache goes.
void forget_capture()
{
    // Every capture field is reset, so no pointer into the world's cache is left behind; tests
    // that capture call this last.
    OutputStream* display = out_display_stream();
    display->capture_object = OBJ_NONE;
    display->capture_cache = nullptr;
    display->capture_length = 0;
    display->capturing = false;
}

TEST(RegularExpressions, search_answers_position_length_and_text_and_keeps_the_groups)
{
    // reSearch answers a 1-based position, a length and the matched text; the groups of the latest
    // search are kept for reGetGroup.
    World w("a: function { return reSearch('b+', 'abbbc'); }\n"
            "none: function { return reSearch('x', 'abc'); }\n"
            "g: function { local l := []; l += [reSearch('(a)(b)', 'zab')];\n"
            "  l += [reGetGroup(1)]; l += [reGetGroup(2)]; l += [reGetGroup(3)]; return l; }\n"
            "unset: function { reSearch('(x)|(y)', 'y'); return [reGetGroup(1) reGetGroup(2)]; }\n"
            "range0: function { return reGetGroup(0); }\n"
            "range11: function { return reGetGroup(11); }\n"
            "kind: function { return reSearch(1, 'a'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.call("a"), "[2 3 'bbb']");
    EXPECT_EQ(w.call("none"), "nil");
    // Whole match, then the two groups; the pattern has no third group, so 3 answers nil.
    EXPECT_EQ(w.call("g"), "[[2 2 'ab'] [2 1 'a'] [3 1 'b'] nil]");
    // A group in the alternative that did not take part answers nil, while the one that matched
    // gives its own position.
    EXPECT_EQ(w.call("unset"), "[nil [1 1 'y']]");
    // 0 and 11 lie outside the accepted group numbers, unlike 3, which merely has no group.
    EXPECT_EQ(w.error_of("range0"), ERR_BUILTIN_VALUE);
    EXPECT_EQ(w.error_of("range11"), ERR_BUILTIN_VALUE);
    // A pattern must be a string.
    EXPECT_EQ(w.error_of("kind"), ERR_STRING_REQUIRED);
}

TEST(RegularExpressions, results_are_the_same_lists_in_a_nearly_full_heap)
{
    // In a heap of a few hundred bytes, searches meet every amount of room:
    // a result written in one piece, one built element by element through a
    // compaction, and a heap too small even for that, which overflows.
    World w("many: function { local i, r, bad := 0;\n"
            "  for (i := 1; i <= 300; i++) { r := reSearch('b+', 'abbbc' + cvtstr(i));\n"
            "    if (length(r) <> 3 or r[1] <> 2 or r[2] <> 3 or r[3] <> 'bbb') bad++; }\n"
            "  return [bad r]; }\n",
            200);
    // The second argument gives the world the small heap the comment above describes.
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // `bad` counts wrong results over the 300 searches, so 0 means each list came out whole, and
    // `r` shows the last one.
    EXPECT_EQ(w.call("many"), "[0 [2 3 'bbb']]");
    // An even smaller heap and a longer match: the search overflows rather than answering a broken
    // list.
    World tiny("one: function { return reSearch('b+', 'abbbbbbbbbbbbbbbbbc'); }\n", 40);
    ASSERT_TRUE(tiny.loaded) << tiny.compile_messages;
    EXPECT_EQ(tiny.error_of("one"), ERR_HEAP_OVERFLOW);
}

TEST(SystemInfo, answers_by_code_and_drops_the_arguments_of_unknown_codes)
{
    // Codes are given as the test expects them; the answers are not otherwise explained here.
    World w("t: function { return [systemInfo(1) systemInfo(2) systemInfo(3) systemInfo(4) systemInfo(18)\n"
            "  systemInfo(19) systemInfo(20) systemInfo(32) systemInfo(34)]; }\n"
            "far: function { local x := 7; return [systemInfo(99, 1, 2) x]; }\n"
            "extra: function { return systemInfo(2, 1); }\n"
            "kind: function { return systemInfo('x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.call("t"), "[true '2.5.16' 'WIN32' 0 0 nil nil 0 nil]");
    // An unknown code with two extra arguments answers nil, and the local `x` still holds 7, so
    // the extra arguments were dropped and did not disturb the caller.
    EXPECT_EQ(w.call("far"), "[nil 7]");
    // A known code takes no extra argument, unlike unknown ones.
    EXPECT_EQ(w.error_of("extra"), ERR_BUILTIN_ARG_COUNT);
    EXPECT_EQ(w.error_of("kind"), ERR_NUMBER_REQUIRED);
}

// Each test talks to a fake front end through the host channel; the channel is reset before and
// after, so no test sees another's traffic.
class WithFrontEnd : public ::testing::Test {
protected:
    FakeFrontEnd front_end;
    void SetUp() override { host_reset_channel(); }
    void TearDown() override
    {
        // The fake front end is stopped before the channel it uses is reset.
        front_end.stop();
        host_reset_channel();
    }
};

TEST_F(WithFrontEnd, output_capture_nests_and_returns_what_was_printed)
{
    // Outer capture starts and "one " is printed; inner starts and "two" is printed. Ending inner
    // gives 'two', ending outer gives everything since it began, inner's text included, and
    // outcapture(0) afterwards gives an empty string.
    World w("t: function { local outer, inner, a, b;\n"
            "  outer := outcapture(true); \"one \";\n"
            "  inner := outcapture(true); \"two\";\n"
            "  a := outcapture(inner); b := outcapture(outer); return [a b outcapture(0)]; }\n"
            "never: function { return outcapture(5); }\n"
            "bad: function { return outcapture('x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    front_end.start();
    out_init();
    // 5 names no capture that was started, so the answer is nil.
    EXPECT_EQ(w.call("never"), "nil");
    w.run.print_text = nullptr;  // through the formatter, which captures
    std::string result = w.call("t");
    EXPECT_EQ(result, "['two' 'one two' '']") << result;
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
    forget_capture();
}

TEST_F(WithFrontEnd, keys_are_named_as_games_know_them)
{
    // Codes and the names games expect for them; -1 gives a list with only its first element, 2.
    World w("t: function { return [inputevent(65) inputevent(27) inputevent(8) inputevent(1) inputevent(9)\n"
            "  inputevent(13) inputevent(26) inputevent(-1)]; }\n"
            "k: function { return inputkey(); }\n"
            "i: function { return input(); }\n"
            "many: function { return inputevent(1, 2); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.call("t"),
              "[[1 'A'] [1 '[esc]'] [1 '[bksp]'] [1 '[ctrl-a]'] [1 '\\t'] [1 '\\n'] [1 '[ctrl-z]'] [2]]");
    // inputevent takes at most one argument.
    EXPECT_EQ(w.error_of("many"), ERR_BUILTIN_ARG_COUNT);
    // This host has no keys: a key is a line, and its code says an extended
    // key follows, so a second line completes it.
    front_end.lines = {"a", "b", "c"};
    // The lines are set before the front end starts.
    front_end.start();
    // `k` takes "a" and then "b" to complete the extended key, so `i` reads the third line.
    EXPECT_EQ(w.call("k"), "'[?]'");
    EXPECT_EQ(w.call("i"), "'c'");
}

TEST_F(WithFrontEnd, input_dialog_shows_standard_buttons_or_a_menu_of_labels)
{
    World w("std: function { return inputdialog(3, 'Continue?', 3, 1, 2); }\n"
            "labels: function { return inputdialog(2, 'Pick', ['&Red' 2 'Blue' nil], 1, 2); }\n"
            "bad: function { return inputdialog(2, 'Pick', 'x', 1, 2); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // The one button answers the standard dialog; the one line answers the menu of labels.
    front_end.buttons = {HOST_BUTTON_NO};
    front_end.lines = {"c"};
    front_end.start();
    out_init();
    EXPECT_EQ(w.call("std"), "2");
    // Only `std` raised a dialog: the labels went out as a menu.
    ASSERT_EQ(front_end.dialogs().size(), 1u);
    EXPECT_STREQ(front_end.dialogs()[0].prompt, "Continue?");
    // The labels become a menu: "Cancel" is the second answer.
    EXPECT_EQ(w.call("labels"), "2");
    // The choices must be a number or a list, so a string is a type error.
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
}

TEST(Vocabulary, words_are_added_deleted_and_listed_by_part_of_speech)
{
    World w("rock: object noun = 'rock' 'stone' adjective = 'grey' ;\n"
            "nouns: function { return getwords(rock, &noun); }\n"
            "change: function { addword(rock, &noun, 'big boulder'); delword(rock, &noun, 'stone');\n"
            "  addword(rock, &adjective, 'heavy'); return [getwords(rock, &noun) getwords(rock, &adjective)]; }\n"
            "badget: function { return getwords(rock, &thedesc); }\n"
            "badadd: function { addword(rock, &sdesc, 'x'); }\n"
            "baddel: function { delword(rock, 1, 'x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    std::string nouns = w.call("nouns");
    // The words come back in no fixed order, so either order passes.
    EXPECT_TRUE(nouns == "['rock' 'stone']" || nouns == "['stone' 'rock']") << nouns;
    // The savepoint lets undo_to_savepoint take back the word changes below.
    w.savepoint();
    std::string changed = w.call("change");
    // 'big boulder' is added, 'stone' deleted and 'heavy' added as an adjective; each list may
    // come in either order.
    EXPECT_TRUE(changed == "[['rock' 'big boulder'] ['grey' 'heavy']]" ||
                changed == "[['big boulder' 'rock'] ['grey' 'heavy']]" ||
                changed == "[['rock' 'big boulder'] ['heavy' 'grey']]" ||
                changed == "[['big boulder' 'rock'] ['heavy' 'grey']]")
        << changed;
    // The changes are undone with the turn.
    undo_to_savepoint(w.undo);
    nouns = w.call("nouns");
    EXPECT_TRUE(nouns == "['rock' 'stone']" || nouns == "['stone' 'rock']") << nouns;
    // `&thedesc` and `&sdesc` are not parts of speech, a value error; 1 is no property at all, a
    // different error.
    EXPECT_EQ(w.error_of("badget"), ERR_BUILTIN_VALUE);
    EXPECT_EQ(w.error_of("badadd"), ERR_BUILTIN_VALUE);
    EXPECT_EQ(w.error_of("baddel"), ERR_PROPERTY_REQUIRED);
}

TEST(Vocabulary, verbinfo_gives_the_template_properties)
{
    // pushVerb has a plain action and two prepositional ones, only the one for onPrep carrying
    // disambigDobjFirst.
    World w("class deepverb: object ;\n"
            "onPrep: object preposition = 'on' ;\n"
            "inPrep: object preposition = 'in' ;\n"
            "pushVerb: deepverb verb = 'push' doAction = 'Push' ioAction(onPrep) = [disambigDobjFirst] 'PushOn'\n"
            "  ioAction(inPrep) = 'PushIn' ;\n"
            "waitVerb: deepverb verb = 'wait' ;\n"
            "d: function { return verbinfo(pushVerb); }\n"
            "on: function { return verbinfo(pushVerb, onPrep); }\n"
            "in: function { return verbinfo(pushVerb, inPrep); }\n"
            "none: function { return verbinfo(waitVerb); }\n"
            "many: function { return verbinfo(pushVerb, onPrep, 1); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // 'Push' yields the verification and action properties of the direct object.
    EXPECT_EQ(w.call("d"), "[&verDoPush &doPush]");
    // With a preposition come three properties and a flag, true only where the template listed
    // disambigDobjFirst.
    EXPECT_EQ(w.call("on"), "[&verDoPushOn &verIoPushOn &ioPushOn true]");
    EXPECT_EQ(w.call("in"), "[&verDoPushIn &verIoPushIn &ioPushIn nil]");
    // A verb with no action template answers nil.
    EXPECT_EQ(w.call("none"), "nil");
    // verbinfo takes at most two arguments.
    EXPECT_EQ(w.error_of("many"), ERR_BUILTIN_ARG_COUNT);
}

TEST(Parser, player_and_pronouns_are_read_and_the_player_is_set_with_undo)
{
    World w("rock: object ;\nbox: object ;\n"
            "me: function { return parserGetMe(); }\n"
            "set: function { parserSetMe(rock); }\n"
            "objs: function { setit(box); return [parserGetObj(1) parserGetObj(2) parserGetObj(3) parserGetObj(6)\n"
            "  parserGetObj(9)]; }\n"
            "them: function { setit([rock box]); return parserGetObj(9); }\n"
            "bad: function { return parserGetObj(10); }\n"
            "words: function { return [objwords(1) objwords(2) objwords(3)]; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.call("me"), "Me");
    // The savepoint makes the change of player undoable.
    w.savepoint();
    w.call("set");
    EXPECT_EQ(w.call("me"), "rock");
    // After the player became rock, the first answer is rock; setit(box) shows in the fourth, and
    // the ninth is an empty list.
    EXPECT_EQ(w.call("objs"), "[rock nil nil box []]");
    // Given a list, setit fills the ninth answer instead.
    EXPECT_EQ(w.call("them"), "[rock box]");
    undo_to_savepoint(w.undo);
    EXPECT_EQ(w.call("me"), "Me");
    // 10 is past the numbers parserGetObj accepts.
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_VALUE);
    // Outside a command no phrase has words.
    EXPECT_EQ(w.call("words"), "[[] [] nil]");
}

TEST(Parser, tokens_their_types_and_dictionary_lookups)
{
    World w("rock: object noun = 'rock' adjective = 'grey' ;\n"
            "tok: function { return parserTokenize('take the Grey rock, 12 \"hi\"'); }\n"
            "types: function { return parserGetTokTypes(['rock' 'grey' 'zzz']); }\n"
            "look: function { return parserDictLookup(['grey' 'rock'], [2 4]); }\n"
            "nouns: function { local l := parseNounList(['take' 'grey' 'rock'], [16 2 4], 2, nil, nil, nil);\n"
            "  return [car(l) car(car(cdr(l))) car(cdr(car(cdr(l)))) car(cdr(cdr(car(cdr(l)))))]; }\n"
            "nothing: function { return parseNounList(['take'], [16], 2, nil, nil, nil); }\n"
            "count: function { return parseNounList(['take'], [16], 2); }\n"
            "rcount: function { return parserResolveObjects(nil, nil, nil); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // Tokens come lower-cased; the comma stands alone, and the number and the quoted string each
    // stay one token, quotes included.
    EXPECT_EQ(w.call("tok"), "['take' 'the' 'grey' 'rock' ',' '12' '\"hi\"']");
    // 'zzz', absent from the vocabulary, gets a type different from the two known words.
    EXPECT_EQ(w.call("types"), "[4 2 128]");
    // The words with their types find the object that has both.
    EXPECT_EQ(w.call("look"), "[rock]");
    // [next index, [first, last, object, flags ...]]
    EXPECT_EQ(w.call("nouns"), "[4 2 3 rock]");
    // Past the last word no phrase is found, and only the unchanged index 2 comes back.
    EXPECT_EQ(w.call("nothing"), "[2]");
    // Both functions refuse three arguments.
    EXPECT_EQ(w.error_of("count"), ERR_BUILTIN_ARG_COUNT);
    EXPECT_EQ(w.error_of("rcount"), ERR_BUILTIN_ARG_COUNT);
}

TEST(Output, filters_are_functions_or_nil)
{
    World w("f: function(s) { return s; }\n"
            "on: function { setOutputFilter(f); setOutputFilter(nil); }\n"
            "bad: function { setOutputFilter(1); }\n"
            "res: function { return resourceExists('a.png'); }\n"
            "cls: function { clearscreen(); return true; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // A function and nil are both accepted as filters, and error_of gives 0 when no error was
    // raised.
    EXPECT_EQ(w.error_of("on"), 0);
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
    // No such resource exists in this world.
    EXPECT_EQ(w.call("res"), "nil");
    EXPECT_EQ(w.call("cls"), "true");
}

TEST(Parser, exec_command_runs_a_nested_command_and_hides_its_output_as_asked)
{
    World w("class deepverb: object ;\n"
            "pushVerb: deepverb verb = 'push' doAction = 'Push' ;\n"
            "rock: object verDoPush(actor) = { } doPush(actor) = { \"pushed \"; } ;\n"
            "wall: object verDoPush(actor) = { \"too heavy \"; } ;\n"
            "t: function(obj, flags) { local s := outcapture(true), r := execCommand(Me, pushVerb, obj, flags);\n"
            "  \"after\"; return [r outcapture(s)]; }\n"
            "shown: function { return t(rock, 2 + 4); }\n"
            "hidden: function { return t(rock, 1 + 4); }\n"
            "failed: function { return t(wall, 1 + 4); }\n"
            "failed_hidden: function { return t(wall, 2 + 4); }\n"
            "flags_only: function { return execCommand(Me, pushVerb, 4); }\n"
            "few: function { return execCommand(Me); }\n"
            "extra: function { return execCommand(Me, pushVerb, rock, 4, 'x'); }\n"
            "swap: function { parserReplaceCommand('look'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // Printing goes through the formatter, so outcapture sees the command's text.
    out_init();
    w.run.print_text = nullptr;  // through the formatter, which captures
    // Per these results, 2 + 4 lets the action's text through and hides the failing check's, and 1
    // + 4 does the opposite; "after", printed later, always shows.
    EXPECT_EQ(w.call("shown"), "[0 'pushed after']");
    EXPECT_EQ(w.call("hidden"), "[0 'after']");
    EXPECT_EQ(w.call("failed"), "[1201 'too heavy after']");
    EXPECT_EQ(w.call("failed_hidden"), "[1201 'after']");
    // A number where the direct object would be is the flags: no object,
    // and the verb has no action without one.
    EXPECT_EQ(w.call("flags_only"), "1200");
    // The actor alone is too few arguments; a string after the flags is a type error.
    EXPECT_EQ(w.error_of("few"), ERR_BUILTIN_ARG_COUNT);
    EXPECT_EQ(w.error_of("extra"), ERR_BUILTIN_TYPE);
    // Replacing the command raises the abort signal, which surfaces as the call's error.
    EXPECT_EQ(w.error_of("swap"), ERR_SIGNAL_ABORT);
    // The capture object belongs to this world, so it is forgotten before the world goes.
    forget_capture();
}

} // namespace
