// The host on its own: display, the hand-overs with a scripted front end, the
// interpreter thread with a stand-in run-time, and the path and character
// services. Built straight from the host's sources, so it also runs under
// ThreadSanitizer cheaply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

#include "console.h"
#include "entry.h"
#include "fake_front_end.h"
#include "host_channel.h"
#include "host_internal.h"
#include "test_support.h"

// The run-time, as far as the host sees it: each test says what it does.
namespace {
// Each test stores its game body here, and the replacement runtime_entry runs it.
std::function<int()> stand_in_runtime = [] { return 0; };
// Holds the argument vector the host passed last, so the argument-vector test can compare it.
std::vector<std::string> runtime_argv;
} // namespace

// Stands in for the run-time entry in this binary. The host calls it on the interpreter thread
// with the vector it built, and its return value becomes the exit code.
int runtime_entry(int argc, char** argv, HostAppContext*, const char*)
{
    runtime_argv.assign(argv, argv + argc);
    return stand_in_runtime();
}

namespace {

struct HostTest : ::testing::Test {
    FakeFrontEnd front_end;
    void SetUp() override
    {
        host_reset_channel();
        stand_in_runtime = [] { return 0; };
    }
    void TearDown() override
    {
        // The interpreter is stopped before the front end that answers its waits. Then the
        // transcript, the channel and the run-time hooks are cleared, so nothing set by one test
        // reaches the next.
        host_stop_interpreter();
        front_end.stop();
        transcript_close();
        host_reset_channel();
        host_runtime_hooks = HostRuntimeHooks{};
    }
    // Runs `body` as the game on the interpreter thread, with the front end.
    void run_game(std::function<int()> body)
    {
        // The body becomes the run-time. The front end starts before the interpreter, so the first
        // wait already has someone to answer it.
        stand_in_runtime = std::move(body);
        front_end.start();
        host_start_interpreter_with({"Quillon"});
        wait_until_finished();
    }
    static void wait_until_finished()
    {
        // Polls in 1 ms steps, for about five seconds at most, and then fails the test instead of
        // hanging.
        for (int i = 0; i < 5000 && host_interpreter_alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(host_interpreter_alive()) << "the interpreter thread did not end";
    }
    static std::string pending() { return host_channel.pending_output; }
};

} // namespace

TEST_F(HostTest, the_prompt_is_not_kept_and_stops_output_until_the_next_wait)
{
    TempDir dir;
    ASSERT_TRUE(transcript_open(dir.file("t.txt").c_str()));
    host_display("Hello");
    host_display("\n");
    host_display(">");
    host_display("Status line");
    // 'Hello' and the newline are separate pieces, each closed by \x0A\x0D. '>' is the prompt,
    // which is not kept and sets accept_output to 0, so 'Status line' is dropped until the next
    // wait.
    EXPECT_EQ(pending(), "Hello\x0A\x0D\n\x0A\x0D");
    EXPECT_EQ(host_channel.accept_output.load(), 0u);
    transcript_close();
    // The transcript holds only the text, without piece ends or the prompt.
    EXPECT_EQ(read_file(dir.file("t.txt")), "Hello\n");
}

TEST_F(HostTest, a_piece_marked_0x02_goes_to_the_front_and_inner_0x02_become_blanks)
{
    TempDir dir;
    ASSERT_TRUE(transcript_open(dir.file("t.txt").c_str()));
    host_display("first");
    host_display("a\x02" "b");
    // A piece that starts with 0x02 goes before everything already pending. A 0x02 inside a piece
    // becomes a blank, and an empty piece adds nothing.
    host_display("\x02" "marker");
    host_display("");
    EXPECT_EQ(pending(), "marker\x0A\x0D" "first\x0A\x0D" "a b\x0A\x0D");
    transcript_close();
    // The transcript keeps the order of writing and leaves out the marked piece.
    EXPECT_EQ(read_file(dir.file("t.txt")), "firsta b");
}

TEST_F(HostTest, output_longer_than_the_buffer_is_handed_over_early_and_nothing_is_lost)
{
    std::string expected;
    // About 14,000 bytes of lines plus two pieces of 12000 and 6000 bytes are far more than one
    // output holds. The checks below show that each output stays under HOST_OUTPUT_SIZE, so the
    // host must hand text over part-way through the turn.
    run_game([&] {
        for (int i = 0; i < 300; ++i) {
            std::string piece = "line " + std::to_string(i) + std::string(40, '.');
            host_display(piece.c_str());
            host_display("\n");
            expected += piece + "\n";
        }
        std::string huge(12000, 'x');
        host_display(huge.c_str());
        host_display(("\x02" + std::string(6000, 'y')).c_str());
        return 0;
    });
    std::vector<std::string> outputs = front_end.outputs();
    EXPECT_GT(outputs.size(), 3u);
    for (const std::string& o : outputs)
        EXPECT_LT(o.size(), HOST_OUTPUT_SIZE);
    // Every early hand-over says that the turn goes on; the end handshake's
    // hand-over ends it.
    std::vector<bool> continued = front_end.continued();
    ASSERT_EQ(continued.size(), outputs.size());
    // All hand-overs but one say that the turn goes on.
    EXPECT_EQ(std::count(continued.begin(), continued.end(), true), static_cast<long>(outputs.size()) - 1);
    EXPECT_FALSE(continued.back());
    std::string text = front_end.all_text();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 12000);
    // Only most of the 6000-byte marked piece is expected to arrive, more than 4900 bytes.
    EXPECT_GT(std::count(text.begin(), text.end(), 'y'), 4900);
}

TEST_F(HostTest, the_status_line_goes_apart_from_the_text_and_the_transcript)
{
    TempDir dir;
    ASSERT_TRUE(transcript_open(dir.file("t.txt").c_str()));
    // A game's own prompt is not ">" alone: the status line printed after
    // it must stay out all the same, and so must a long one.
    host_display("Answer.");
    // 'LIFE: 100>' ends in '>' but is not '>' alone.
    host_display("LIFE: 100>");
    // Between host_status_line(1) and host_status_line(0), text goes to status_line instead of the
    // pending output. A newline in it becomes a blank, giving 'Cabin 312 Score: 5'.
    host_status_line(1);
    host_display("Cabin 312");
    host_display("\n");
    host_display("Score: 5");
    host_status_line(0);
    host_display("more");
    EXPECT_EQ(pending(), "Answer.\x0A\x0DLIFE: 100>\x0A\x0Dmore\x0A\x0D");
    EXPECT_STREQ(host_channel.status_line, "Cabin 312 Score: 5");
    host_status_line(1);
    host_display(std::string(5000, 's').c_str());
    host_status_line(0);
    // A 5000-byte status line is cut to HOST_STATUS_SIZE - 1 characters.
    EXPECT_EQ(std::strlen(host_channel.status_line), HOST_STATUS_SIZE - 1);
    transcript_close();
    EXPECT_EQ(read_file(dir.file("t.txt")), "Answer.LIFE: 100>more");
}

TEST_F(HostTest, the_front_end_takes_the_status_line_with_the_turn)
{
    run_game([] {
        host_display("Hello");
        host_status_line(1);
        host_display("Cabin");
        host_status_line(0);
        return 0;
    });
    // The status line travels with the turn's single hand-over, and the text holds only 'Hello'.
    ASSERT_EQ(front_end.status_lines().size(), 1u);
    EXPECT_EQ(front_end.status_lines()[0], "Cabin");
    EXPECT_EQ(front_end.all_text(), "Hello");
}

TEST_F(HostTest, off_the_interpreter_thread_output_that_does_not_fit_is_cut_without_waiting)
{
    // Without an interpreter thread there is nothing to wait for, so 8000 plus 9000 bytes overflow
    // the buffer and the rest is cut. The buffer stays under HOST_OUTPUT_SIZE, still ends with a
    // whole piece end, and the marked piece that no longer fits is dropped.
    for (int i = 0; i < 200; ++i)
        host_display("forty bytes of text for the display.....");
    host_display(std::string(9000, 'x').c_str());
    host_display("\x02marker that no longer fits");
    std::size_t used = std::strlen(host_channel.pending_output);
    EXPECT_LT(used, HOST_OUTPUT_SIZE);
    EXPECT_EQ(pending().substr(used - 2), "\x0A\x0D");
    EXPECT_EQ(pending().find("marker"), std::string::npos);
}

TEST_F(HostTest, a_line_wait_hands_the_output_over_first_then_returns_the_players_line)
{
    // The second line, 1500 'z' characters, will be read into a 6-byte buffer.
    front_end.lines = {"take lamp", std::string(1500, 'z')};
    std::string first, second, cut;
    run_game([&] {
        host_display("You are in a cave.");
        char buffer[2000];
        first = host_read_line(buffer, sizeof buffer);
        host_display("Taken.");
        char small[6];
        // A 6-byte buffer keeps five characters and the terminator.
        cut = host_read_line(small, sizeof small);
        return 0;
    });
    EXPECT_EQ(first, "take lamp");
    EXPECT_EQ(cut, "zzzzz");
    std::vector<std::string> outputs = front_end.outputs();
    ASSERT_GE(outputs.size(), 2u);
    // Each wait hands over, as its own output, whatever was displayed before it.
    EXPECT_EQ(outputs[0], "You are in a cave.\x0A\x0D");
    EXPECT_EQ(outputs[1], "Taken.\x0A\x0D");
}

TEST_F(HostTest, a_line_handed_over_before_the_wait_is_discarded)
{
    // Handed over while no wait is open, so the channel drops it, and the wait gets the front
    // end's later line.
    host_hand_over_line("early");
    front_end.lines = {"late"};
    std::string got;
    run_game([&] {
        char buffer[100];
        got = host_read_line(buffer, sizeof buffer);
        return 0;
    });
    EXPECT_EQ(got, "late");
}

TEST_F(HostTest, a_line_longer_than_the_input_buffer_is_cut)
{
    host_hand_over_line(std::string(5000, 'q').c_str());
    // The channel's input buffer keeps HOST_INPUT_SIZE - 1 characters of the 5000.
    EXPECT_EQ(std::strlen(host_channel.input_line), HOST_INPUT_SIZE - 1);
}

TEST_F(HostTest, end_of_input_makes_the_line_wait_fail)
{
    bool failed = false;
    run_game([&] {
        char buffer[100];
        // The front end has no lines left, so it closes the input and the wait returns null.
        failed = host_read_line(buffer, sizeof buffer) == nullptr;
        return 0;
    });
    EXPECT_TRUE(failed);
}

TEST_F(HostTest, file_requests_answer_transcripts_at_once_and_others_through_the_front_end)
{
    // Only two answers are queued, because the log and text requests do not use one.
    front_end.files = {"C:\\saves\\a.sav", nullptr};
    char log[100] = "";
    char text_file[100] = "";
    char chosen[100] = "";
    char cancelled[100] = "junk";
    int chosen_result = -1, cancelled_result = -1;
    bool saving_seen = false;
    run_game([&] {
        // Log and text file requests are answered at once with 'logs/log.txt', without asking the
        // front end.
        host_ask_file("log", log, sizeof log, HOST_PROMPT_SAVE, HOST_FILE_TYPE_LOG);
        host_ask_file("txt", text_file, sizeof text_file, 1, HOST_FILE_TYPE_TEXT);
        chosen_result = host_ask_file("save", chosen, sizeof chosen, HOST_PROMPT_SAVE, 1);
        // Read after the save request returns: the channel still records that the last request was
        // for saving.
        saving_seen = host_channel.file_for_saving.load() == 1;
        cancelled_result = host_ask_file("restore", cancelled, sizeof cancelled, 1, 1);
        return 0;
    });
    EXPECT_STREQ(log, "logs/log.txt");
    EXPECT_STREQ(text_file, "logs/log.txt");
    EXPECT_EQ(chosen_result, 0);
    // Backslashes in the front end's answer become forward slashes.
    EXPECT_STREQ(chosen, "C:/saves/a.sav");
    EXPECT_TRUE(saving_seen);
    EXPECT_EQ(cancelled_result, 1);
    // A cancelled request returns 1 and empties the buffer, so 'junk' becomes ''.
    EXPECT_STREQ(cancelled, "");
}

TEST_F(HostTest, standard_dialogs_are_shown_by_the_front_end_and_answers_map_per_set)
{
    // Buttons map per set. In sets 1 and 2, OK gives 1 and Cancel gives 2. In sets 3 and 4, Yes
    // gives 1, No gives 2, and Cancel in set 4 gives 3. No button gives 0, and set 5 gives 0 as
    // well.
    struct Case {
        int set;
        HostButton pressed;
        int answer;
    } cases[] = {
        {1, HOST_BUTTON_OK, 1},     {1, HOST_BUTTON_NONE, 0},   {2, HOST_BUTTON_OK, 1},
        {2, HOST_BUTTON_CANCEL, 2}, {3, HOST_BUTTON_YES, 1},    {3, HOST_BUTTON_NO, 2},
        {4, HOST_BUTTON_YES, 1},    {4, HOST_BUTTON_NO, 2},     {4, HOST_BUTTON_CANCEL, 3},
        {4, HOST_BUTTON_NONE, 0},
    };
    for (const Case& c : cases)
        front_end.buttons.push_back(c.pressed);
    std::vector<int> answers;
    int outside = -1;
    run_game([&] {
        for (const Case& c : cases)
            answers.push_back(host_choice_dialog(3, "Sure?", c.set, nullptr, 0, 3));
        outside = host_choice_dialog(3, "Sure?", 5, nullptr, 0, 1);
        return 0;
    });
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].answer) << "set " << cases[i].set;
    EXPECT_EQ(outside, 0);
    std::vector<HostDialogRequest> shown = front_end.dialogs();
    ASSERT_FALSE(shown.empty());
    // The front end receives the prompt, the icon and the default button as they were passed.
    EXPECT_STREQ(shown[0].prompt, "Sure?");
    EXPECT_EQ(shown[0].icon, 3);
    EXPECT_EQ(shown[0].default_button, 3);
}

TEST_F(HostTest, the_text_menu_asks_until_one_label_is_chosen)
{
    // Leading blanks are skipped and letter case is ignored. An answer is accepted when it is a
    // prefix of a label without its '&' ('ye', 'NO'). Otherwise ('x', '', 'yess') the question is
    // asked again.
    struct Case {
        std::vector<std::string> answers;
        int chosen;
    } cases[] = {
        {{"y"}, 1}, {{"  Y"}, 1}, {{"n"}, 2}, {{"ye"}, 1}, {{"NO"}, 2},
        {{"x", "n"}, 2}, {{"", "y"}, 1}, {{"yess", "n"}, 2},
    };
    const char* labels[] = {"&Yes", "&No"};
    for (const Case& c : cases) {
        FakeFrontEnd menu_front_end;
        menu_front_end.lines.assign(c.answers.begin(), c.answers.end());
        int chosen = -1;
        stand_in_runtime = [&] {
            chosen = host_choice_dialog(0, "Continue?", 0, labels, 2, 1);
            return 0;
        };
        menu_front_end.start();
        host_start_interpreter_with({"Quillon"});
        wait_until_finished();
        menu_front_end.stop();
        EXPECT_EQ(chosen, c.chosen) << c.answers[0];
        std::vector<std::string> outputs = menu_front_end.outputs();
        ASSERT_FALSE(outputs.empty());
        // The question lists the labels with the '&' letter in parentheses.
        EXPECT_EQ(host_output_text(outputs[0]), "Continue? (Y)es/(N)o");
        EXPECT_EQ(outputs.size(), c.answers.size() + 1);  // one question per answer, and the end
    }
}

TEST_F(HostTest, the_text_menu_goes_through_the_formatter_once_it_has_registered)
{
    // These are static so the hooks' lambdas, which capture nothing, can reach them.
    static std::string printed;
    static std::vector<std::string> answers;
    printed.clear();
    answers = {"x", "maybe"};
    host_runtime_hooks.print = [](const char* text) { printed += text; };
    // Returning nonzero once the answers run out stands for the end of input.
    host_runtime_hooks.read_line = [](char* buffer, std::size_t size, const char* prompt) {
        printed += std::string("[") + prompt + "]";
        if (answers.empty())
            return 1;
        std::snprintf(buffer, size, "%s", answers.front().c_str());
        answers.erase(answers.begin());
        return 0;
    };
    host_runtime_hooks.html_mode = [] { return 1; };
    const char* labels[] = {"&Yes", "May&be", "plain"};
    // 'x' is refused and 'maybe' picks label 2, so the question is printed twice through the print
    // hook. Because html_mode answers 1, the prompt is wrapped in the TADS-Input font tag.
    EXPECT_EQ(host_choice_dialog(0, "Q", 0, labels, 3, 1), 2);
    EXPECT_EQ(printed,
              "\nQ (Y)es/May(b)e/plain<font face='TADS-Input'>[ >]</font>"
              "\nQ (Y)es/May(b)e/plain<font face='TADS-Input'>[ >]</font>");
    // With no labels the menu returns 0 at once.
    EXPECT_EQ(host_choice_dialog(0, "Q", 0, labels, 0, 1), 0);
    // Without further input nobody can answer: no endless asking.
    EXPECT_EQ(host_choice_dialog(0, "Q", 0, labels, 3, 1), 0);
}

TEST_F(HostTest, the_interpreter_thread_builds_the_argument_vector_from_the_channel)
{
    using Args = std::vector<std::string>;
    // Every vector the host builds starts with these options, whatever the game.
    const Args base = {"Quillon", "-m700000", "-double-", "-t-", "-plain"};
    // A '.sav' name is passed as a '-r' restore option. Other names go in as they are, with or
    // without an extension and in any case. A log string goes before the game as its own argument,
    // and an empty game adds nothing.
    struct Case {
        const char* game;
        const char* log;
        Args tail;
    } cases[] = {
        {"C:\\games\\story.gam", "", {"C:\\games\\story.gam"}},
        {"C:\\saves\\x.sav", "", {"-rC:\\saves\\x.sav"}},
        {"C:\\games\\story", "", {"C:\\games\\story"}},
        {"STORY.GAM", "", {"STORY.GAM"}},
        {"/home/u/.local/games/story", "", {"/home/u/.local/games/story"}},
        {"story.gam", "-l Story14_05_09.txt", {"-l Story14_05_09.txt", "story.gam"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        FakeFrontEnd game_front_end;
        game_front_end.start();
        host_start_interpreter(c.game, c.log);
        wait_until_finished();
        game_front_end.stop();
        Args expected = base;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(runtime_argv, expected) << c.game;
        // interpreter_running is back to 0 once the thread has ended.
        EXPECT_EQ(host_channel.interpreter_running.load(), 0u);
    }
    // A reset forgets the game and the log named last.
    FakeFrontEnd game_front_end;
    game_front_end.start();
    host_start_interpreter("story.gam", "-l log.txt");
    wait_until_finished();
    game_front_end.stop();
    host_reset_channel();
    // After a reset, host_shell_arguments holds only the base options.
    EXPECT_EQ(host_shell_arguments(), base);
}

TEST_F(HostTest, a_finished_game_shows_its_last_text_and_waits_for_one_enter)
{
    std::atomic<bool> running_inside{false};
    stand_in_runtime = [&] {
        running_inside = host_channel.interpreter_running.load() == 1;
        host_display("The end.");
        return 1;
    };
    host_start_interpreter_with({"Quillon"});
    std::string out;
    // No front end thread runs here, so the test takes the output itself and then waits for
    // HOST_WANT_END.
    for (int i = 0; i < 5000 && !host_take_output(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(out, "The end.\x0A\x0D");
    for (int i = 0; i < 5000 && host_line_wanted() != HOST_WANT_END; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host_line_wanted(), HOST_WANT_END);
    // The thread stays alive until an empty line answers the end wait, and the body's 1 then comes
    // out as the exit code.
    EXPECT_TRUE(host_interpreter_alive());
    host_hand_over_line("");
    wait_until_finished();
    EXPECT_TRUE(running_inside);
    EXPECT_EQ(host_interpreter_exit_code(), 1);
    EXPECT_EQ(host_channel.interpreter_running.load(), 0u);
    // Nothing is left pending after the end handshake.
    EXPECT_EQ(pending(), "");
}

TEST_F(HostTest, a_stop_request_ends_a_waiting_or_busy_interpreter_without_more_output)
{
    struct Case {
        const char* what;
        // Each case blocks in its own way: line, key, file, a loop that only polls for a break,
        // and a long sleep. The stop must end each one without returning into the body, so nothing
        // after the wait runs or shows.
        std::function<void()> wait;
    } cases[] = {
        {"line wait", [] { char b[10]; host_read_line(b, sizeof b); }},
        {"key wait", [] { host_read_key(); }},
        {"file request", [] { char b[10]; host_ask_file("", b, sizeof b, 1, 1); }},
        {"busy loop", [] { for (;;) host_user_break(); }},
        {"sleep", [] { host_sleep_ms(600000); }},
    };
    for (const Case& c : cases) {
        bool after = false;
        stand_in_runtime = [&] {
            c.wait();
            after = true;
            host_display("never shown");
            return 0;
        };
        host_start_interpreter_with({"Quillon"});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Called from the test thread while the body is blocked.
        host_stop_interpreter();
        EXPECT_FALSE(host_interpreter_alive()) << c.what;
        EXPECT_FALSE(after) << c.what;
        EXPECT_EQ(host_channel.interpreter_running.load(), 0u) << c.what;
        EXPECT_EQ(std::string(host_channel.pending_output).find("never"), std::string::npos);
        host_reset_channel();
    }
}

// A front end with no thread of its own to keep (the console) runs the game
// on its own thread: each wait has the front end do its part there, and the
// game goes on with the answer as it would from a front end thread.
TEST_F(HostTest, a_game_run_on_the_front_ends_thread_has_each_wait_answered_there)
{
    // Static so the step lambda, which captures nothing, can reach the front end.
    static FakeFrontEnd* here = nullptr;
    here = &front_end;
    front_end.lines = {"north"};
    front_end.files = {"/saves/a.sav"};
    front_end.buttons = {HOST_BUTTON_NO};
    std::vector<std::string> got;
    std::thread::id game_thread;
    stand_in_runtime = [&] {
        game_thread = std::this_thread::get_id();
        host_display("Hello.");
        char line[20];
        got.push_back(host_read_line(line, sizeof line) ? line : "(none)");
        char file[100];
        got.push_back(host_ask_file("save", file, sizeof file, HOST_PROMPT_SAVE, 1) == 0 ? file : "(cancelled)");
        got.push_back(std::to_string(host_choice_dialog(3, "Sure?", 3, nullptr, 0, 1)));
        host_sleep_ms(1);
        host_read_key();  // no lines left: the input closes
        got.push_back(host_read_line(line, sizeof line) ? line : "(end of input)");
        host_display("Bye.");
        return 1;
    };
    // host_run_interpreter_here runs the game on this thread and calls the step function at each
    // wait, in place of a front-end thread.
    EXPECT_EQ(host_run_interpreter_here({"Quillon"}, [] { here->step(); }), 1);
    EXPECT_EQ(game_thread, std::this_thread::get_id());
    // In set 3 the No button maps to 2.
    EXPECT_EQ(got, (std::vector<std::string>{"north", "/saves/a.sav", "2", "(end of input)"}));
    std::vector<std::string> outputs = front_end.outputs();
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs.front(), "Hello.\x0A\x0D");
    EXPECT_EQ(outputs.back(), "Bye.\x0A\x0D");  // shown by the end handshake
    // After the run, nothing waits for a line.
    EXPECT_EQ(host_line_wanted(), HOST_WANT_NOTHING);
    EXPECT_EQ(host_interpreter_exit_code(), 1);
    EXPECT_FALSE(host_interpreter_alive());
    EXPECT_EQ(host_channel.interpreter_running.load(), 0u);

    // Ending the game from inside skips the end handshake here too.
    host_reset_channel();
    stand_in_runtime = []() -> int {
        host_display("Cut short.");
        // Ends the game at once with 7. The number of outputs stays the same, so 'Cut short.' is
        // never handed over.
        host_end_thread(7);
    };
    std::size_t before = front_end.outputs().size();
    EXPECT_EQ(host_run_interpreter_here({"Quillon"}, [] { here->step(); }), 7);
    EXPECT_EQ(front_end.outputs().size(), before);
    EXPECT_EQ(host_interpreter_exit_code(), 7);
}

TEST_F(HostTest, ending_the_thread_skips_the_end_handshake)
{
    // The exit code 1 arrives even though no front end is running to answer an end wait.
    stand_in_runtime = []() -> int { host_end_thread(1); };
    host_start_interpreter_with({"Quillon"});
    wait_until_finished();
    EXPECT_EQ(host_interpreter_exit_code(), 1);
    EXPECT_EQ(host_channel.interpreter_running.load(), 0u);
}

TEST(HostOutputText, piece_ends_separate_pieces_and_newline_pieces_break_lines)
{
    // Pieces end with '\n\r' and are joined directly, so 'You see ', 'the lamp' and '.' form one
    // line. A piece that holds only '\n' becomes a line break, and stray '\r' characters are
    // dropped.
    struct Case {
        std::string pending;
        std::string text;
    } cases[] = {
        {"Hello\n\r\n\n\r", "Hello\n"},
        {"You see \n\rthe lamp\n\r.\n\r\n\n\r", "You see the lamp.\n"},
        {"A\n\r\n\n\r\n\n\rB\n\r", "A\n\nB"},
        {"usage line\n\n\r", "usage line\n"},
        {"[More]\n\r\r      \r\n\r", "[More]      "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_output_text(c.pending), c.text);
}

TEST(HostFiles, file_in_directory_follows_the_path_rules)
{
    // subdirs lets deeper folders count, and self lets the folder itself count. Comparison ignores
    // letter case and the kind of slash ('c:/GAME/x'), applies '.' and '..' before comparing, and
    // needs whole path components, so 'C:\gamex' is not in 'C:\game'.
    struct Case {
        const char* file;
        const char* dir;
        int subdirs;
        int self;
        int expected;
    } cases[] = {
        {"C:\\game\\save\\a.sav", "C:\\game", 1, 0, 1},
        {"C:\\game\\save\\a.sav", "C:\\game", 0, 0, 0},
        {"C:\\game", "C:\\game\\", 0, 0, 0},
        {"C:\\game", "C:\\game\\", 0, 1, 1},
        {"c:/GAME/x", "C:\\game", 0, 0, 1},
        {"C:\\game\\..\\x", "C:\\game", 1, 0, 0},
        {"C:\\game\\.\\sub\\..\\x.txt", "C:\\game", 0, 0, 1},
        {"C:\\gamex\\a", "C:\\game", 1, 0, 0},
        {"C:\\xy", "C:\\", 0, 0, 1},
        {"/home/p/games/story/save.txt", "/home/p/games/story", 0, 0, 1},
        {"/home/p/games/story/../../etc/passwd", "/home/p/games/story", 1, 0, 0},
        {"games/a.txt", "games", 0, 0, 1},
        {"..\\up", "C:\\game", 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_file_in_directory(c.file, c.dir, c.subdirs, c.self), c.expected)
            << c.file << " in " << c.dir;
}

TEST(HostFiles, root_directories)
{
    // A drive letter with or without a separator, a UNC server or server\share, and '/' are roots.
    // Anything deeper is not.
    struct Case {
        const char* path;
        bool root;
    } cases[] = {{"C:", true},          {"C:\\", true},           {"c:/", true},
                 {"C:\\x", false},      {"\\\\server", true},     {"\\\\server\\share", true},
                 {"\\\\server\\share\\dir", false}, {"/", true}, {"/home", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(host_is_root_directory(c.path), c.root) << c.path;
}

TEST(HostFiles, charmap_file_name_is_the_first_map_found_in_the_program_folder_or_beside_the_program)
{
    TempDir home, program;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    std::string beside = program.file("quillon");
    char buffer[4096];
    // No map anywhere: the program folder's name, never the root's.
    for (const char* path : {"Quillon", beside.c_str(), "C:Quillon"}) {
        host_charmap_file_name(buffer, sizeof buffer, "KOI8", path);
        EXPECT_STREQ(buffer, "win_KOI8.tcp") << path;
    }
    write_file(program.file("win_KOI8.tcp"), "map");
    host_charmap_file_name(buffer, sizeof buffer, "KOI8", beside.c_str());
    EXPECT_EQ(std::string(buffer), program.file("win_KOI8.tcp"));
    // The player's own map in the program folder comes first.
    write_file(home.file("win_KOI8.tcp"), "map");
    host_charmap_file_name(buffer, sizeof buffer, "KOI8", beside.c_str());
    EXPECT_STREQ(buffer, "win_KOI8.tcp");
    char tiny[8];
    host_charmap_file_name(tiny, sizeof tiny, "KOI8", "/usr/bin/quillon");
    // An 8-byte buffer keeps seven characters of the name.
    EXPECT_STREQ(tiny, "win_KOI");
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(HostFiles, opened_files_are_not_inherited_and_folders_do_not_open)
{
    TempDir dir;
    std::FILE* f = host_open_file(dir.file("a.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The descriptor has close-on-exec set, so programs the process starts do not inherit it.
    EXPECT_TRUE(::fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
    std::fclose(f);
    // A folder, like a missing file, opens as null.
    EXPECT_EQ(host_open_file(dir.path().c_str(), "rb"), nullptr);
    EXPECT_EQ(host_open_file(dir.file("missing").c_str(), "rb"), nullptr);
}

TEST(HostCharacters, entities_outside_the_code_page_carry_their_character_set)
{
    // A code becomes either one byte, or an escape of 0x03 followed by a set number and a byte, or
    // '*' when no set holds it (9999, 128).
    struct Case {
        int code;
        std::string bytes;
    } cases[] = {
        {8212, "\x03\x01\x97"}, {233, "\xE9"}, {65, "A"},        {9999, "*"},
        {338, "\x03\x02\x8C"},  {352, "\x03\x01\x8A"}, {381, "\x03\x03\x8E"}, {945, "\x03\x04" "a"},
        {9830, "\x03\x04\xA8"}, {128, "*"},
    };
    for (const Case& c : cases) {
        char out[8];
        host_translate_entity(c.code, out, sizeof out);
        EXPECT_EQ(std::string(out), c.bytes) << c.code;
    }
}

TEST(HostCharacters, front_ends_show_entities_as_characters_and_no_control_characters)
{
    struct Case {
        std::string game_text;
        std::string shown;  // UTF-8
    } cases[] = {
        {"a \x03\x01\x97 b", "a \xE2\x80\x94 b"},                         // em dash
        {"\x03\x01\x93" "\xCF\xF0\xE8" "\x03\x01\x94", "\xE2\x80\x9C" "\xD0\x9F\xD1\x80\xD0\xB8" "\xE2\x80\x9D"},
        {"\x03\x04" "a", "\xCE\xB1"},                                      // alpha, from the Symbol font
        {"\x03\x03\x8E", "\xC5\xBD"},                                      // Z with caron, Windows-1250
        {"\x03\x02\x8C", "\xC5\x92"},                                      // OE ligature
        {"line\n\tnext", "line\n\tnext"},
        {"bell\x07 and\x01\x02 stray \x03", "bell and stray "},
        {"\x03\x09x", "\tx"},                                              // no such set: the escape goes
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_text_utf8(c.game_text), c.shown) << c.game_text;
    // Every entity the host writes as an escape comes back as itself.
    int escapes = 0;
    // Scans codes 128..9999. Every escape the host writes must decode back to its own code, and
    // exactly 199 codes are written as escapes.
    for (int code = 128; code < 10000; ++code) {
        char out[8];
        host_translate_entity(code, out, sizeof out);
        if (out[0] != '\x03')
            continue;
        ++escapes;
        EXPECT_EQ(host_entity_character(out[1], static_cast<unsigned char>(out[2])), static_cast<char32_t>(code))
            << code;
    }
    EXPECT_EQ(escapes, 199);
}

TEST(HostServices, strings_system_information_and_events)
{
    char buffer[16];
    // A known string id returns 0 and fills the buffer. Ids 7 and 0 return nonzero.
    EXPECT_EQ(host_load_string(5, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "[Yy].*");
    EXPECT_EQ(host_load_string(1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "&Ok");
    EXPECT_NE(host_load_string(7, buffer, sizeof buffer), 0);
    EXPECT_NE(host_load_string(0, buffer, sizeof buffer), 0);

    long result = 99;
    // Item 4 is answered (return 1) with the value 0, and item 19 is not answered.
    EXPECT_EQ(host_system_info(4, nullptr, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host_system_info(19, nullptr, &result), 0);

    HostEvent event;
    // The result follows the first argument: 0 and 13 come back as key events carrying that key,
    // and -1 as a timeout.
    EXPECT_EQ(host_wait_event(0, 0, &event), HOST_EVENT_KEY);
    EXPECT_EQ(event.key, 0);
    EXPECT_EQ(host_wait_event(-1, 1, &event), HOST_EVENT_TIMEOUT);
    EXPECT_EQ(host_wait_event(13, 1, &event), HOST_EVENT_KEY);
    EXPECT_EQ(event.key, 13);
}
