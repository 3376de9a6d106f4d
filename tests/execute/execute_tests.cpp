// Command execution and the play loop, read from what a marker-printing game
// shows: the order of a turn's methods, the control signals, "again",
// missing and default objects, multiple objects, sentences and scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "play_session.h"

namespace {

// Removes only newlines and spaces from both ends, so blank lines around a reply do not affect
// comparisons.
std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && (s.front() == '\n' || s.front() == ' '))
        s.erase(s.begin());
    return s;
}

// Each call runs a fresh session with all the given commands and returns the trimmed reply to
// command n (0-based). A timeout is recorded as a failure, but the partial reply is still
// returned.
std::string reply(const std::vector<std::string>& commands, int n)
{
    playtest::Session s = playtest::play(TURNS_GAME, commands, QUILLON_BIN_DIR);
    EXPECT_FALSE(s.timed_out) << s.transcript;
    return trimmed(playtest::reply_to(s.transcript, n));
}

// What the game prints when a turn ends normally; in the abort case below, only the last marker
// appears.
const std::string END = "[daemon][end]";

// Describes one test case; `shown` is the 0-based index of the command whose reply is compared.
struct TurnCase {
    const char* name;
    std::vector<std::string> commands;
    int shown;  // whose reply is checked
    std::string expected;
};

class TurnOrder : public ::testing::TestWithParam<TurnCase> {};

// The reply must match exactly, so a single missing, extra or reordered marker fails the case.
TEST_P(TurnOrder, shows_the_methods_of_a_turn_in_their_fixed_order)
{
    const TurnCase& c = GetParam();
    EXPECT_EQ(reply(c.commands, c.shown), c.expected);
}

// Each case's name becomes the test's name (see the last argument). Example: "poke box" prints
// pre, verb, actor, room, dchk, the action and post, then the end-of-turn marker once. With two
// objects, each object's line is prefixed with its name and the end marker still appears once.
// After exit, the end marker follows the first object and the next object still runs. After abort,
// only "[end]" follows.
INSTANTIATE_TEST_SUITE_P(
    Commands, TurnOrder,
    ::testing::Values(
        TurnCase{"verb_and_object", {"poke box"}, 0,
                 "[pre][verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"generic_handler_runs_when_the_verb_is_handled_further_up", {"poke ball"}, 0,
                 "[pre][verb][actor][room][dchk][dgen][do ball][post 0]" +
                     END},
        TurnCase{"refusing_verification_stops_the_action", {"poke rock"}, 0,
                 "[pre][verb][actor][room][dchk]The rock refuses.[post 1201]" +
                     END},
        TurnCase{"objectless_verb", {"wait"}, 0,
                 "[pre][actor][room][wait][post 0]" + END},
        TurnCase{"exit_in_an_objectless_action_still_ends_the_turn", {"leave"}, 0,
                 "[pre][actor][room][leave][post 1013]" + END},
        TurnCase{"two_objects_get_prefixes_and_one_end_of_turn", {"poke box, ball"}, 0,
                 "[pre]box: [verb][actor][room][dchk][do box][post 0]\n"
                 "ball: [verb][actor][room][dchk][dgen][do ball][post 0]" + END},
        TurnCase{"exit_ends_the_turn_of_one_object_and_the_next_runs", {"poke vase, box"}, 0,
                 "[pre]vase: [verb][actor][room][dchk][do vase][post 1013]" +
                     END + "\nbox: [verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"exitobj_ends_one_object_and_the_turn_goes_on", {"poke plate, box"}, 0,
                 "[pre]plate: [verb][actor][room][dchk][do plate][post 1019]\n"
                 "box: [verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"abort_ends_the_command_without_daemons", {"poke cup, box"}, 0,
                 "[pre]cup: [verb][actor][room][dchk][do cup][post 1014]"
                 "[end]"},
        TurnCase{"indirect_object", {"put box in bag"}, 0,
                 "[pre][actor][room][dchk][dgen][putin box in bag][post 0]" + END},
        TurnCase{"again_repeats_the_last_command", {"poke box", "again"}, 1,
                 "[pre][verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"again_with_nothing_to_repeat", {"g"}, 0, "There's no command to repeat."},
        TurnCase{"again_after_its_object_was_deleted", {"make", "smash widget", "again"}, 2,
                 "You can't repeat that command."},
        TurnCase{"a_single_default_object_is_announced", {"touch"}, 0,
                 "(the ball)\n[pre][actor][room][dchk][dgen][touch ball][post 0]" +
                     END},
        TurnCase{"missing_direct_object_is_asked_for", {"poke"}, 0, "What do you want to poke?"},
        TurnCase{"the_answer_completes_the_command", {"poke", "box"}, 1,
                 "[pre][verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"missing_indirect_object_is_asked_for", {"put box"}, 0, "What do you want to put it in?"},
        TurnCase{"the_indirect_answer_completes_the_command", {"put box", "bag"}, 1,
                 "[pre][actor][room][dchk][dgen][putin box in bag][post 0]" + END},
        TurnCase{"an_answer_that_is_a_command_runs_instead", {"poke", "wait"}, 1,
                 "[pre][actor][room][wait][post 0]" + END},
        TurnCase{"sentences_of_a_line_run_in_turn_with_a_blank_line_between", {"poke box. wait"}, 0,
                 "[pre][verb][actor][room][dchk][do box][post 0]" + END +
                     "\n\n[pre][actor][room][wait][post 0]" + END},
        TurnCase{"exit_in_the_before_command_hook_skips_the_action_but_ends_the_turn", {"halt"}, 0,
                 "[pre][halt]" + END},
        TurnCase{"an_actor_named_in_one_sentence_acts_in_the_next", {"bob, wait. wait"}, 0,
                 "[pre][bob][room][wait][post 0]" + END + "\n\n[pre][bob][room][wait][post 0]" + END},
        TurnCase{"verb_indirect_direct_takes_the_implied_preposition", {"show bob box"}, 0,
                 "[pre][actor][room][dchk][dgen][show box to Bob][post 0]" + END},
        TurnCase{"the_one_fitting_default_indirect_object_is_announced", {"dig box"}, 0,
                 "(with the spade)\n[pre][actor][room][dchk][dgen][dig box with spade][post 0]" + END},
        TurnCase{"oops_corrects_the_unknown_word", {"poke bxo", "oops box"}, 1,
                 "[pre][verb][actor][room][dchk][do box][post 0]" + END},
        TurnCase{"a_new_command_instead_of_a_correction_runs", {"poke bxo", "wait"}, 1,
                 "[pre][actor][room][wait][post 0]" + END},
        TurnCase{"an_empty_line_calls_the_empty_command_hook", {""}, 0, "[pardon]"},
        TurnCase{"a_line_of_periods_calls_it_once", {". . ."}, 0, "[pardon]"}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST(PlayLoop, quit_ends_the_game_normally)
{
    // After quit the interpreter ends with code 0, and the following "wait" never runs anywhere in
    // the transcript.
    playtest::Session s = playtest::play(TURNS_GAME, {"quit", "wait"}, QUILLON_BIN_DIR);
    EXPECT_FALSE(s.timed_out);
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.transcript.find("[wait]"), std::string::npos) << s.transcript;
}

TEST(PlayLoop, the_start_function_runs_before_the_first_command)
{
    playtest::Session s = playtest::play(TURNS_GAME, {"wait"}, QUILLON_BIN_DIR);
    // Everything before the first "> " is output from the start function alone.
    EXPECT_EQ(trimmed(s.transcript.substr(0, s.transcript.find("> "))), "Start.");
}

// A script's commands run as if typed: their answers show unless the script
// is quiet, and the turns they took show afterwards.
TEST(PlayLoop, a_command_script_typed_at_the_prompt_runs_its_commands)
{
    // The three script prefixes; the checks below treat only "@!" as quiet.
    for (const char* form : {"@", "@!", "@@"}) {
        std::string path = std::string(::testing::TempDir()) + "/turns_script.txt";
        {
            std::ofstream f(path);
            f << "A comment line\n>wait\n>wait\n";
        }
        std::string typed = std::string(form) + path;
        // The line without '>' is not a command, so "count" sees exactly the two waits.
        EXPECT_EQ(reply({typed, "count"}, 1), "[pre][actor][room][turns 2][post 0]" + END)
            << form;
        // The reply to the script line holds its commands' answers: none when quiet, otherwise at
        // least two "[wait]".
        std::string answers = reply({typed, "count"}, 0);
        bool quiet = std::string(form) == "@!";
        std::size_t first = answers.find("[wait]");
        EXPECT_EQ(first == std::string::npos, quiet) << form << ": " << answers;
        if (!quiet)
            EXPECT_NE(answers.find("[wait]", first + 1), std::string::npos) << form << ": " << answers;
        std::remove(path.c_str());
    }
}

} // namespace

namespace {

TEST(MissingObjects, two_objects_without_a_preposition_that_no_template_takes_are_not_understood)
{
    // Without "to" the command finds only the verb's one-object template;
    // its verification must not be called with an indirect object.
    playtest::Session s = playtest::play(NOPREP_GAME, {"poke ball box", "poke ball"}, QUILLON_BIN_DIR);
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 0)), "I don't recognize that sentence.") << s.transcript;
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 1)), "[do ball]") << s.transcript;
}

TEST(MissingObjects, the_games_question_for_an_indirect_object_sees_the_direct_phrases)
{
    playtest::Session s = playtest::play(ASKHOOK_GAME, {"put box", "bag"}, QUILLON_BIN_DIR);
    // The game's hook for asking about the indirect object receives the direct phrase, its words,
    // the object it resolved to, and its flags.
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 0)), "[ask put in: 1 phrase, words box, object box, flags 0]");
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 1)),
              "[pre][actor][room][dchk][dgen][putin box in bag][post 0]" + END);
}

// Lines the formatter wrapped, joined again.
std::string unwrapped(std::string s)
{
    // Every newline becomes a space, including intended ones, so the comparison ignores where the
    // text was wrapped.
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

TEST(NestedCommands, run_inside_the_turn_with_their_own_status_and_no_end_of_turn)
{
    playtest::Session s = playtest::play(NESTED_GAME, {"twice", "again"}, QUILLON_BIN_DIR);
    // Each nested command prints its own post status, followed by the status its caller received.
    // The outer turn has one post and one end marker.
    EXPECT_EQ(unwrapped(trimmed(playtest::reply_to(s.transcript, 0))),
              "[pre][actor][room][twice [pre][verb][actor][room][dchk][do box][post 0]0 "
              "[pre][verb][actor][room][dchk]The rock refuses.[post 1201]1201 1200][post 0]" + END);
    // The nested commands are not what "again" repeats.
    EXPECT_TRUE(playtest::reply_to(s.transcript, 1).find("[twice") != std::string::npos) << s.transcript;
}

TEST(NestedCommands, a_replaced_command_line_runs_next_without_a_message)
{
    playtest::Session s = playtest::play(NESTED_GAME, {"instead", "count"}, QUILLON_BIN_DIR);
    // The replaced line runs in the same reply, after "[end]" with no daemons. "count" then
    // reports one turn.
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 0)),
              "[pre][actor][room][instead][post 1014][end]\n[pre][actor][room][wait][post 0]" + END);
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 1)), "[pre][actor][room][turns 1][post 0]" + END);
}

TEST(PreparseCmd, a_returned_word_list_runs_instead_of_the_command)
{
    EXPECT_EQ(reply({"jump"}, 0), "[pre][actor][room][wait][post 0]" + END);
}

TEST(PreparseCmd, nil_drops_the_command)
{
    // The reply is empty because the command produces no output at all.
    EXPECT_EQ(reply({"skip", "wait"}, 0), "");
}

TEST(PreparseCmd, a_list_that_keeps_replacing_itself_is_stopped)
{
    EXPECT_EQ(reply({"loop"}, 0), "Internal game error: preparseCmd loop");
}

TEST(PlayLoop, a_game_error_is_reported_and_the_next_command_runs)
{
    playtest::Session s = playtest::play(TURNS_GAME, {"crash", "wait"}, QUILLON_BIN_DIR);
    // The runtime error is reported with its code in brackets; the session keeps going.
    EXPECT_NE(trimmed(playtest::reply_to(s.transcript, 0)).find("[TADS-1022"), std::string::npos) << s.transcript;
    EXPECT_EQ(trimmed(playtest::reply_to(s.transcript, 1)), "[pre][actor][room][wait][post 0]" + END);
}

TEST(PlayLoop, restart_runs_the_start_function_again)
{
    // Restart's reply ends with the start function's output, without the post or end markers.
    EXPECT_EQ(reply({"restart", "count"}, 0), "[pre][actor][room]Start.");
    EXPECT_EQ(reply({"wait", "restart", "count"}, 2), "[pre][actor][room][turns 0][post 0]" + END);
}

TEST(PlayLoop, undo_takes_back_the_last_turn)
{
    // Two turns minus one undone leaves the count at 1.
    EXPECT_EQ(reply({"wait", "wait", "undo", "count"}, 3), "[pre][actor][room][turns 1][post 0]" + END);
}

} // namespace
