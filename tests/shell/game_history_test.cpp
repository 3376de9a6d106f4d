/*
 * Tests CGameHistory, which records a game as steps. Each step is a command followed by the output
 * it produced. The helper Played builds a history through NewGame, one SetOutput for the opening
 * text, and an AddStep/SetOutput pair per command. The tests then check the history text format,
 * stepping back and forth between steps, command recall, the recording switch, and what NewGame
 * resets.
 */
#include "game_history.h"

#include <gtest/gtest.h>

namespace {

// A game whose opening text is "T", then the given commands, each answered
// "<command>!".
CGameHistory Played(std::initializer_list<const char*> commands) {
    CGameHistory history;
    // NewGame creates the opening step with an empty command, and the first SetOutput fills it
    // before any AddStep.
    history.NewGame();
    history.SetOutput("T");
    for (const char* command : commands) {
        history.AddStep(command);
        history.SetOutput(QString(command) + "!");
    }
    return history;
}

TEST(GameHistory, starts_saved_not_running_and_recording) {
    CGameHistory history;
    EXPECT_TRUE(history.Saved());
    EXPECT_FALSE(history.Running());
    EXPECT_TRUE(history.Recording());
    EXPECT_TRUE(history.HistoryText().isEmpty());
    EXPECT_TRUE(history.RecalledCommand().isEmpty());
    EXPECT_TRUE(history.PreviousStep().isEmpty());
}

// The text begins with a heading line. The opening step shows as "> " with an empty command, and a
// CRLF follows each command.
TEST(GameHistory, history_text_lists_every_step_each_ending_its_line) {
    CGameHistory history;
    history.NewGame();
    history.SetOutput("T\n");
    history.AddStep("B");
    history.SetOutput("U\n");
    // "T\n" and "U\n" already end their lines, so nothing is added after them.
    EXPECT_EQ(history.HistoryText(), QStringLiteral("История\r\n> \r\nT\n> B\r\nU\n"));

    // A chatbot's reply carries no line end of its own; a command that got
    // no answer (after the game's end) leaves its own line ending the step.
    history.AddStep(QStringLiteral("привет"));
    history.SetOutput(QStringLiteral("Здравствуй."));
    history.AddStep("C");
    history.AddStep("D");
    history.SetOutput("V\r\n");
    EXPECT_EQ(history.HistoryText(), QStringLiteral("История\r\n> \r\nT\n> B\r\nU\n> привет\r\nЗдравствуй.\r\n"
                                                    "> C\r\n> D\r\nV\r\n"));
}

TEST(GameHistory, stepping_back_and_forth_stops_at_both_ends) {
    CGameHistory history = Played({"A", "B"});
    EXPECT_TRUE(history.NextStep().isEmpty());
    // Played leaves the index on the last of 3 steps (opening, A, B), so the first step back shows
    // step 2.
    EXPECT_EQ(history.PreviousStep(), QStringLiteral("Шаг: 2 из 3\r\n> A\r\nA!"));
    EXPECT_EQ(history.PreviousStep(), QStringLiteral("Шаг: 1 из 3\r\n> \r\nT"));
    // At the first step, PreviousStep returns empty and stays put, so the next NextStep gives step
    // 2 again.
    EXPECT_TRUE(history.PreviousStep().isEmpty());
    EXPECT_EQ(history.NextStep(), QStringLiteral("Шаг: 2 из 3\r\n> A\r\nA!"));
    EXPECT_EQ(history.NextStep(), QStringLiteral("Шаг: 3 из 3\r\n> B\r\nB!"));
    EXPECT_TRUE(history.NextStep().isEmpty());
}

TEST(GameHistory, output_goes_to_the_last_added_step_even_after_stepping_back) {
    CGameHistory history = Played({"A", "B"});
    history.PreviousStep();
    history.PreviousStep();
    // New steps go at the end, whatever step is being browsed.
    history.AddStep("C");
    history.SetOutput("C!");
    EXPECT_EQ(history.Steps().back().output, QStringLiteral("C!"));
    EXPECT_EQ(history.Steps()[0].output, QStringLiteral("T"));
}

TEST(GameHistory, recall_moves_between_first_and_last_command) {
    CGameHistory history = Played({"A", "B", "C"});
    // Recall starts at the newest command.
    EXPECT_EQ(history.RecalledCommand(), "C");
    const struct {
        bool up;
        const char* expected;
    } moves[] = {{true, "B"}, {true, "A"}, {true, "A"}, {false, "B"}, {false, "C"}, {false, "C"}};
    for (const auto& move : moves) {
        move.up ? history.RecallUp() : history.RecallDown();
        EXPECT_EQ(history.RecalledCommand(), move.expected);
    }
}

TEST(GameHistory, nothing_is_recorded_while_recording_is_off) {
    CGameHistory history = Played({"A"});
    history.SetRecording(false);
    // Both the command and its output are dropped while recording is off. The "hidden" output is
    // not attached to A, which still reads "A!".
    history.AddStep("secret");
    history.SetOutput("hidden");
    history.SetRecording(true);
    history.AddStep("B");
    history.SetOutput("B!");
    // "T" and "A!" lack line ends, so each gets CRLF in the text.
    EXPECT_EQ(history.HistoryText(), QStringLiteral("История\r\n> \r\nT\r\n> A\r\nA!\r\n> B\r\nB!\r\n"));
}

TEST(GameHistory, new_game_clears_steps_but_keeps_saved_flag) {
    CGameHistory history = Played({"A"});
    history.ClearSaved();
    // NewGame leaves only the opening step, sets index 0, clears recall and marks the game
    // running, but Saved stays as ClearSaved left it.
    history.NewGame();
    EXPECT_TRUE(history.Running());
    EXPECT_FALSE(history.Saved());
    ASSERT_EQ(history.Steps().size(), 1u);
    EXPECT_EQ(history.StepIndex(), 0);
    EXPECT_TRUE(history.RecalledCommand().isEmpty());
}

}  // namespace
