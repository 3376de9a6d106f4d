// The shell as a player meets it: start-up, game text shown and spoken,
// commands handed to the interpreter, recall, history, find, file requests,
// game replacement and closing. A scripted interpreter sits on the other side
// of the real HostChannel.
#include "view_fixture.h"

#include "command_table.h"
#include "find_dialog.h"
#include "game_history.h"
#include "main_frame.h"
#include "platform/codepage.h"
#include "quillon_app.h"
#include "quillon_view.h"
#include "screen_reader.h"
#include "settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The game path reaches the interpreter as given on the command line, and the window title is
// built from the game's file name.
TEST_F(ViewTest, game_text_is_shown_alone_and_spoken_once_300ms_later) {
    Start();
    ASSERT_EQ(interpreter_->starts.size(), 1u);
    EXPECT_EQ(interpreter_->starts[0].first, QByteArray("games/zz.gam"));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("zz.gam - Quillon"));

    // The moment the text lands in the field, taken inside the event loop.
    std::chrono::steady_clock::time_point shown;
    // The connection is made before waiting, so the time is taken when the text is set, not when
    // the wait notices it.
    QObject::connect(View()->OutputField(), &QPlainTextEdit::textChanged, [&] {
        if (Output() == QStringLiteral("Добро пожаловать\n")) shown = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    EXPECT_TRUE(Input()->text().isEmpty());
    EXPECT_TRUE(Input()->hasFocus());
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }));
    // Waiting 400 ms after the first utterance leaves time for a second one to appear if the text
    // were spoken twice.
    QTest::qWait(400);
    const auto spoken = speech_->Utterances();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("Добро пожаловать\n"));
    EXPECT_FALSE(spoken[0].interrupting);
    // The lower bound is 250 ms rather than 300 to leave room for timer slack.
    EXPECT_GE(spoken[0].at - shown, 250ms);
}

// The field emptied before its text was spoken (a save dialog confirmed at
// once after a command, a new game) must not silence that text.
TEST_F(ViewTest, text_emptied_before_it_was_spoken_is_still_spoken) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }));
    // Clear drops the welcome's utterance, so only what the two calls below cause is counted.
    speech_->Clear();
    View()->ShowGameText(QStringLiteral("Ответ игры"), true);
    // The empty text replaces the answer before the speech delay has run out.
    View()->ShowGameText(QString(), true);
    // 500 ms is longer than the speech delay, so anything still due has been said by now.
    QTest::qWait(500);
    const auto spoken = speech_->Utterances();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("Ответ игры"));

    // A new text in its place is said instead, as before.
    speech_->Clear();
    View()->ShowGameText(QStringLiteral("Первый"), true);
    // The second text arrives within the delay, so only it is said, and only once.
    View()->ShowGameText(QStringLiteral("Второй"), true);
    QTest::qWait(500);
    ASSERT_EQ(speech_->Utterances().size(), 1u);
    EXPECT_EQ(speech_->Utterances()[0].text, QStringLiteral("Второй"));
}

TEST_F(ViewTest, speech_keys_stop_and_repeat_and_lost_speech_is_reported_once) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }));
    // F8 and Escape each stop speech once.
    Key(Qt::Key_F8);
    EXPECT_EQ(speech_->Stops(), 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(speech_->Stops(), 2);
    // Again: what is being said stops first, so the text starts at once.
    speech_->Clear();
    // Clear also zeroes the stop count, so the single stop counted is the one F7 makes before
    // repeating the last text.
    Key(Qt::Key_F7);
    EXPECT_EQ(speech_->Stops(), 1);
    ASSERT_EQ(speech_->Utterances().size(), 1u);
    EXPECT_EQ(speech_->Utterances()[0].text, QStringLiteral("Добро пожаловать\n"));

    // The speech service goes away: the output field says so, once.
    speech_->available = false;
    Play("a");
    // The notice is appended after the game's answer and is kept out of the game history.
    ASSERT_TRUE(WaitUntil([&] { return Output().contains(kSpeechUnavailable); })) << Output().toStdString();
    EXPECT_TRUE(Output().startsWith(QStringLiteral("Ответ: a\n")));
    EXPECT_FALSE(CGameHistory::Instance().HistoryText().contains(kSpeechUnavailable));
    Play("b");
    // Twice the speech delay gives the next text time to be tried; the loss is not told a second
    // time, so the output holds only the answer.
    QTest::qWait(2 * CQuillonView::kSpeechDelayMs);
    EXPECT_EQ(Output(), QStringLiteral("Ответ: b\n"));
    // Back again: every new text is tried, and a later loss is told anew.
    speech_->available = true;
    Play("c");
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty() &&
                                       speech_->Utterances().back().text == QStringLiteral("Ответ: c\n"); }));
    speech_->available = false;
    Play("d");
    ASSERT_TRUE(WaitUntil([&] { return Output().contains(kSpeechUnavailable); }));
}

TEST_F(ViewTest, typed_command_reaches_game_in_cp1251_and_answer_replaces_text) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // A freshly started game counts as saved, and the first command sent makes it unsaved.
    EXPECT_TRUE(CGameHistory::Instance().Saved());
    Play(QStringLiteral("взять ёлку"));
    ASSERT_EQ(interpreter_->Lines().size(), 1u);
    // The command is sent as code-page bytes, not UTF-8, and the input field is emptied.
    EXPECT_EQ(interpreter_->Lines()[0], "\xE2\xE7\xFF\xF2\xFC \xB8\xEB\xEA\xF3");
    EXPECT_FALSE(CGameHistory::Instance().Saved());
    EXPECT_TRUE(Input()->text().isEmpty());
}

TEST_F(ViewTest, up_and_down_recall_commands_between_first_and_last) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    for (const char* command : {"A", "B", "C"}) Play(command);
    const struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_Up, "C"},   {Qt::Key_Up, "B"},   {Qt::Key_Up, "A"},
                 {Qt::Key_Up, "A"},   {Qt::Key_Down, "B"}, {Qt::Key_Down, "C"}, {Qt::Key_Down, "C"}};
    // Up stops at the oldest command and Down at the newest, repeating rather than wrapping or
    // clearing, and each recall puts the cursor at the start.
    for (const auto& step : steps) {
        QTest::keyClick(Input(), step.key);
        EXPECT_EQ(Input()->text(), step.shown);
        EXPECT_EQ(Input()->cursorPosition(), 0);
    }
}

TEST_F(ViewTest, line_typed_while_a_turn_runs_waits_for_the_game) {
    // Each line takes 200 ms, so a line typed during a turn must be held and sent, in order, once
    // the game reads again.
    UseScript([](FakeInterpreter& self) {
        DisplayLine("ready");
        char line[HOST_INPUT_SIZE];
        while (host_read_line(line, sizeof line)) {
            self.AddLine(line);
            std::this_thread::sleep_for(200ms);  // a long turn
            DisplayLine(line);
        }
    });
    Start();
    ASSERT_TRUE(WaitForOutput("ready\n"));
    // A is already with the game and its 200 ms turn is still running when B is typed.
    Type("A");
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->Lines().size() == 1; }));
    Type("B");
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->Lines().size() == 2; }));
    EXPECT_EQ(interpreter_->Lines(), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(WaitForOutput("B\n"));
}

TEST_F(ViewTest, history_keys_list_and_step_without_recording_themselves) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Play("A");
    Play("B");
    Key(Qt::Key_H, Qt::ControlModifier);
    // The listing starts with a first step whose command is empty and whose output is the welcome;
    // its lines end with \r\n, while game texts keep their own \n.
    ASSERT_TRUE(WaitUntil([&] { return Output().startsWith(QStringLiteral("История")); }));
    EXPECT_EQ(View()->LastText(), QStringLiteral("История\r\n> \r\nДобро пожаловать\n> A\r\nОтвет: A\n> B\r\nОтвет: B\n"));
    Key(Qt::Key_Comma, Qt::ControlModifier);
    // Ctrl+Comma steps back to step 2 of 3 and Ctrl+Period steps forward to step 3, each shown
    // starting with that step's command.
    ASSERT_TRUE(WaitUntil([&] { return View()->LastText().startsWith(QStringLiteral("Шаг: 2 из 3\r\n> A\r\n")); }));
    Key(Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return View()->LastText().startsWith(QStringLiteral("Шаг: 3 из 3\r\n> B\r\n")); }));
    // Nothing shown by the history commands became part of the history.
    EXPECT_EQ(CGameHistory::Instance().Steps().back().output, QStringLiteral("Ответ: B\n"));

    // Ctrl+2 stops recording and Ctrl+1 resumes it, so the command played in between is absent
    // from the steps below.
    Key(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutput(QStringLiteral("ИСТОРИЯ ОСТАНОВЛЕНА")));
    Play("secret");
    Key(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutput(QStringLiteral("ИСТОРИЯ ПРОДОЛЖЕНА")));
    Play("C");
    QStringList commands;
    for (const auto& step : CGameHistory::Instance().Steps()) commands << step.command;
    EXPECT_EQ(commands, (QStringList{"", "A", "B", "C"}));
}

TEST_F(ViewTest, typing_in_output_field_continues_in_input_field) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Input()->setText(QStringLiteral("вз"));
    View()->OutputField()->setFocus();
    // The event carries its character as text, and that text is what gets carried over to the
    // input field.
    QKeyEvent press(QEvent::KeyPress, Qt::Key(0x42F), Qt::NoModifier, QStringLiteral("я"));
    QApplication::sendEvent(View()->OutputField(), &press);
    EXPECT_TRUE(Input()->hasFocus());
    // The character lands at the end of what was already typed, with the cursor after it.
    EXPECT_EQ(Input()->text(), QStringLiteral("взя"));
    EXPECT_EQ(Input()->cursorPosition(), 3);
}

TEST_F(ViewTest, output_field_reached_with_everything_selected_reads_from_the_top) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    QPlainTextEdit* output = View()->OutputField();
    // Leaving the field and entering it again is what clears the selection and puts the cursor at
    // the top.
    output->selectAll();
    Input()->setFocus();
    output->setFocus();
    EXPECT_FALSE(output->textCursor().hasSelection());
    EXPECT_EQ(output->textCursor().position(), 0);
}

TEST_F(ViewTest, focus_moves_to_output_after_speaking_when_asked) {
    // Speech is off and focus is set to move to the output field; focus still starts in the input
    // field and moves later, without anything being said.
    WriteSetting(settings::kAutosay, 0);
    WriteSetting(settings::kFocusToOutput, 1);
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    EXPECT_TRUE(Input()->hasFocus());
    ASSERT_TRUE(WaitUntil([&] { return View()->OutputField()->hasFocus(); }));
    EXPECT_EQ(View()->OutputField()->textCursor().position(), 0);
    // A short wait lets any late utterance show up before checking that none was made.
    QTest::qWait(100);
    EXPECT_TRUE(speech_->Utterances().empty());
}

TEST_F(ViewTest, start_without_game_offers_library_and_enter_reports_no_game) {
    // With no game argument, the library dialog is shown once; no file is chosen in it, so nothing
    // starts and help text is shown instead.
    Start({});
    EXPECT_EQ(dialogs_.libraryCalls, 1);
    EXPECT_TRUE(interpreter_->starts.empty());
    EXPECT_TRUE(Output().startsWith(QStringLiteral("Краткая справка:\nДля начала новой игры из библиотеки нажмите CTRL+L "
                                                    "и выберите игру с описанием.")));
    // Enter with no game asks the player to start one rather than sending anything, and the save
    // and restart commands refuse to run.
    Type("look");
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Никакая игра не выбрана. \nПожалуйста, начните новую игру"));
    EXPECT_FALSE(Frame()->RunCommand(ID_SAVE_GAME));
    EXPECT_FALSE(Frame()->RunCommand(ID_RESTART_GAME));
}

TEST_F(ViewTest, library_choice_at_start_starts_that_game) {
    // The library dialog returns this file and display name; the interpreter gets the absolute
    // path in code-page bytes, and both the name and the file are remembered in settings.ini.
    dialogs_.libraryFile = home_.filePath("games/zz.gam");
    dialogs_.libraryName = QStringLiteral("Зеркало");
    Start({});
    ASSERT_EQ(interpreter_->starts.size(), 1u);
    EXPECT_EQ(interpreter_->starts[0].first, ToCodePage(home_.filePath("games/zz.gam")));
    const CIniFile ini(home_.filePath("settings.ini"));
    EXPECT_EQ(ini.GetString("main", "lastGameName"), QStringLiteral("Зеркало"));
    EXPECT_EQ(ini.GetString("main", "lastGameFile"), home_.filePath("games/zz.gam"));
}

TEST_F(ViewTest, transcript_option_names_game_and_start_time_unless_switched_off) {
    Start();
    const QByteArray log = interpreter_->starts[0].second;
    EXPECT_TRUE(log.startsWith("-l zz")) << log.constData();
    // The option names the game without .gam and adds two digits each for hour, minute and second.
    EXPECT_TRUE(QRegularExpression("^-l zz\\d\\d_\\d\\d_\\d\\d\\.txt$").match(QString::fromLatin1(log)).hasMatch());
    // The app is rebuilt so that the switched-off setting is read by a fresh start-up.
    app_.reset();
    WriteSetting(settings::kAutoLog, 0);
    Start();
    EXPECT_TRUE(interpreter_->starts.back().second.isEmpty());
}

TEST_F(ViewTest, exit_word_ends_program_through_exit_command_without_reaching_game) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Play("A");
    dialogs_.answers = {ShellDialogs::Yes};
    // Surrounding spaces and upper case still make the exit word, which closes the program without
    // going to the game.
    Type(QStringLiteral("  ВЫХОД "));
    ASSERT_TRUE(WaitUntil([&] { return exitCode_ == 0; }));
    ASSERT_EQ(dialogs_.asked.size(), 1u);  // the close itself asks no more
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Файл не сохранен. Всё равно выйти?"));
    EXPECT_EQ(interpreter_->Lines(), std::vector<std::string>{"A"});
    const CIniFile ini(home_.filePath("settings.ini"));
    // Closing stores the window placement as a 44-byte record with its length beside it.
    EXPECT_EQ(ini.GetInt("MainFrame", "WPlen", 0), 44);
    unsigned char record[44];
    EXPECT_TRUE(ini.GetStruct("MainFrame", "WP", record, sizeof record));
}

TEST_F(ViewTest, closing_asks_only_when_game_is_unsaved) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // Nothing was typed since start-up, so the game still counts as saved and closing asks
    // nothing.
    Frame()->close();
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(exitCode_, 0);

    exitCode_ = -1;
    // The close hid the frame, so it is shown again to carry on playing.
    Frame()->show();
    Play("A");
    dialogs_.answers = {ShellDialogs::No};
    // After a command the close asks, and No keeps the program running.
    Frame()->close();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Вы уверены что хотите выйти без сохранения игры?"));
    EXPECT_EQ(exitCode_, -1);
}

TEST_F(ViewTest, window_placement_survives_a_restart) {
    Start();
    Frame()->showNormal();
    Frame()->setGeometry(40, 50, 640, 480);
    Frame()->close();
    app_.reset();
    Start();
    // The second start reads the placement stored by the first close; only its size is compared.
    EXPECT_EQ(Frame()->geometry().size(), QSize(640, 480));
}

TEST_F(ViewTest, a_game_path_outside_the_code_page_is_refused_with_the_reason) {
    QFile(home_.filePath(QStringLiteral("games/中.gam"))).open(QIODevice::WriteOnly);
    // The file exists, but its path has a character the code page lacks, so the game is refused
    // with kPathNotUsable and no interpreter starts.
    Start({QStringLiteral("games/中.gam")});
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(dialogs_.asked.back().text, kPathNotUsable);
    EXPECT_TRUE(interpreter_->starts.empty());
}

TEST_F(ViewTest, file_requests_are_answered_from_dialogs_in_saves_folder) {
    UseScript([](FakeInterpreter& self) {
        DisplayLine("ready");
        char line[HOST_INPUT_SIZE];
        while (host_read_line(line, sizeof line)) {
            char file[HOST_PATH_SIZE] = {};
            // Each line typed asks for a save file; a nonzero result means the name was refused or
            // cancelled, and the game then answers "no".
            const int failed = host_ask_file("", file, sizeof file, HOST_PROMPT_SAVE, 1);
            self.AddLine(failed ? std::string("cancelled") : std::string(file));
            // Any name given is saved to.
            if (!failed) host_game_saved();
            DisplayLine(failed ? "no" : "saved");
        }
    });
    Start();
    ASSERT_TRUE(WaitForOutput("ready\n"));
    const QString path = home_.filePath(QStringLiteral("saves/ф.sav"));
    // The answers are used in order, one per dialog: the unusable name, then path, then an empty
    // name, which counts as cancel.
    dialogs_.files = {home_.filePath(QStringLiteral("saves/中.sav")), path, QString()};
    // A name the game's code page cannot hold is refused like a cancel.
    Type(QStringLiteral("сохранить"));
    ASSERT_TRUE(WaitForOutput("no\n"));
    EXPECT_EQ(dialogs_.asked.back().text, kPathNotUsable);
    EXPECT_EQ(interpreter_->Lines().back(), "cancelled");
    Type(QStringLiteral("сохранить"));
    ASSERT_TRUE(WaitForOutput("saved\n"));
    // The game gets the chosen path in code-page bytes, and the dialog opened in saves/ under the
    // current directory.
    EXPECT_EQ(interpreter_->Lines().back(), ToCodePage(path).toStdString());
    EXPECT_EQ(dialogs_.fileFolders.back(), QDir::current().filePath("saves"));
    EXPECT_EQ(dialogs_.fileFilters.back(), QStringLiteral("Tads save (*.sav)"));
    EXPECT_TRUE(CGameHistory::Instance().Saved());

    Type(QStringLiteral("сохранить"));
    ASSERT_TRUE(WaitForOutput("no\n"));
    EXPECT_EQ(interpreter_->Lines().back(), "cancelled");
    // The typed line itself changed the game and no save followed it, so the game is unsaved.
    EXPECT_FALSE(CGameHistory::Instance().Saved());
}

TEST_F(ViewTest, game_message_box_answer_reaches_the_game) {
    UseScript([](FakeInterpreter& self) {
        // The game's own question goes through the scripted dialogs, and the answer set below is
        // what this call returns to the game.
        const int answer = host_choice_dialog(3, "Continue?", 3, nullptr, 0, 1);
        self.AddLine(std::to_string(answer));
        DisplayLine("done");
        char line[HOST_INPUT_SIZE];
        // The empty loop keeps the game thread reading until reading fails.
        while (host_read_line(line, sizeof line)) {
        }
    });
    dialogs_.gameMessageAnswer = HOST_BUTTON_NO;
    Start();
    ASSERT_TRUE(WaitForOutput("done\n"));
    EXPECT_EQ(dialogs_.gameMessages, std::vector<QString>{"Continue?"});
    EXPECT_EQ(interpreter_->Lines(), std::vector<std::string>{"2"});
}

TEST_F(ViewTest, new_game_replaces_running_one_after_the_unsaved_question) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Play("A");

    // Cancel leaves the running game alone, so there is no new start.
    dialogs_.answers = {ShellDialogs::Cancel};
    EXPECT_TRUE(Frame()->RunCommand(ID_NEW_GAME_FILE));
    EXPECT_EQ(dialogs_.asked.back().text, QStringLiteral("Сохранить текущую игру?"));
    EXPECT_EQ(interpreter_->starts.size(), 1u);

    // Yes saves first: the game gets its save command and is not replaced yet.
    dialogs_.answers = {ShellDialogs::Yes};
    EXPECT_TRUE(Frame()->RunCommand(ID_RESTART_GAME));
    // The echo script never reports a save, so the restart keeps waiting.
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->Lines().size() == 2; }));
    EXPECT_EQ(interpreter_->Lines().back(), ToCodePage(QStringLiteral("сохранить")).toStdString());
    EXPECT_EQ(interpreter_->starts.size(), 1u);

    dialogs_.answers = {ShellDialogs::No};
    dialogs_.files = {home_.filePath("games/zz.gam")};
    // No skips saving: a game file is asked for, the old interpreter is stopped once and the new
    // one started, and history begins again with a single step.
    EXPECT_TRUE(Frame()->RunCommand(ID_NEW_GAME_FILE));
    EXPECT_EQ(dialogs_.fileFilters.back(), QStringLiteral("Tads game (*.gam)"));
    ASSERT_EQ(interpreter_->starts.size(), 2u);
    EXPECT_EQ(interpreter_->stopped.load(), 1);
    EXPECT_EQ(CGameHistory::Instance().Steps().size(), 1u);
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // The new history's only step holds the new game's welcome.
    EXPECT_EQ(CGameHistory::Instance().Steps()[0].output, QStringLiteral("Добро пожаловать\n"));
}

// A game whose save verb asks for a file and writes it as the run-time's
// does, reporting a save only once the file is there, and says whether it
// saved; every other line is echoed.
FakeInterpreter::Script SavingGame(std::string opening = "ready") {
    // Only a line equal to the verb's code-page bytes saves; host_game_saved is called only when
    // the file opened, the write succeeded and the close reported success.
    return [opening](FakeInterpreter& self) {
        DisplayLine(opening.c_str());
        const std::string verb = ToCodePage(QStringLiteral("сохранить")).toStdString();
        char line[HOST_INPUT_SIZE];
        while (host_read_line(line, sizeof line)) {
            self.AddLine(line);
            if (line != verb) {
                DisplayLine(line);
                continue;
            }
            char file[HOST_PATH_SIZE] = {};
            bool saved = false;
            HostReplacement written;
            if (host_ask_file("", file, sizeof file, HOST_PROMPT_SAVE, 1) == 0 &&
                host_open_replacement(file, &written)) {
                saved = std::fputs("saved game", written.file) >= 0;
                // The close is told whether the write worked, and only its zero result counts as
                // saved.
                saved = host_close_replacement(&written, saved) == 0;
            }
            if (saved) host_game_saved();
            DisplayLine(saved ? "saved" : "not saved");
        }
    };
}

// A save whose name was chosen but whose file could not be written (its
// folder is gone: a read-only one would not stop a test run as root).
TEST_F(ViewTest, game_counts_as_saved_only_once_the_save_was_written) {
    UseScript(SavingGame());
    Start();
    ASSERT_TRUE(WaitForOutput("ready\n"));
    Type("A");
    ASSERT_TRUE(WaitForOutput("A\n"));
    // gone/ does not exist, so the replacement file cannot be opened and the game answers "not
    // saved".
    dialogs_.files = {home_.filePath("gone/a.sav")};
    ASSERT_TRUE(Frame()->RunCommand(ID_SAVE_GAME));
    ASSERT_TRUE(WaitForOutput("not saved\n"));
    EXPECT_EQ(interpreter_->Lines().back(), ToCodePage(QStringLiteral("сохранить")).toStdString());
    EXPECT_FALSE(CGameHistory::Instance().Saved());
    // The game is still unsaved, so closing asks, and Cancel keeps the program running.
    dialogs_.answers = {ShellDialogs::Cancel};
    Frame()->close();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Вы уверены что хотите выйти без сохранения игры?"));
    EXPECT_EQ(exitCode_, -1);

    dialogs_.files = {home_.filePath("saves/a.sav")};
    ASSERT_TRUE(Frame()->RunCommand(ID_SAVE_GAME));
    ASSERT_TRUE(WaitForOutput("saved\n"));
    EXPECT_TRUE(QFile::exists(home_.filePath("saves/a.sav")));
    EXPECT_TRUE(CGameHistory::Instance().Saved());
    // After a real save the close asks nothing more: the question count stays at 1 and the program
    // exits with 0.
    Frame()->close();
    EXPECT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(exitCode_, 0);
}

// A save and a line typed behind it before the game answered: the line
// changes the game after the save, so it is not saved.
TEST_F(ViewTest, line_typed_behind_a_save_leaves_the_game_unsaved) {
    UseScript(SavingGame());
    Start();
    ASSERT_TRUE(WaitForOutput("ready\n"));
    dialogs_.files = {home_.filePath("saves/b.sav")};
    // Both before the next timer tick: the save is answered while B waits.
    Frame()->RunCommand(ID_SAVE_GAME);
    Type("B");
    ASSERT_TRUE(WaitForOutput("B\n"));
    EXPECT_TRUE(QFile::exists(home_.filePath("saves/b.sav")));
    EXPECT_FALSE(CGameHistory::Instance().Saved());
}

TEST_F(ViewTest, yes_to_saving_first_saves_then_carries_on_with_the_command) {
    UseScript(SavingGame());
    dialogs_.libraryFile = home_.filePath("games/zz.gam");
    dialogs_.libraryName = QStringLiteral("Зеркало");
    Start();
    ASSERT_TRUE(WaitForOutput("ready\n"));
    // After Yes, each command saves to first.sav and then carries on: restart starts again, the
    // library command takes the library dialog's file, and the new-game command takes the second
    // file name.
    for (const int command : {ID_RESTART_GAME, ID_NEW_GAME_LIBRARY, ID_NEW_GAME_FILE}) {
        SCOPED_TRACE(command);
        // Counting from the starts made so far lets each pass expect exactly one more.
        const std::size_t starts = interpreter_->starts.size();
        Type("A");
        ASSERT_TRUE(WaitForOutput("A\n"));
        dialogs_.answers = {ShellDialogs::Yes};
        dialogs_.files = {home_.filePath("saves/first.sav"), home_.filePath("games/zz.gam")};
        speech_->Clear();
        ASSERT_TRUE(Frame()->RunCommand(command));
        EXPECT_EQ(dialogs_.asked.back().text, QStringLiteral("Сохранить текущую игру?"));
        ASSERT_TRUE(WaitUntil([&] { return interpreter_->starts.size() == starts + 1; }));
        // The game's word on the save went to speech before the game was replaced.
        ASSERT_FALSE(speech_->Utterances().empty());
        EXPECT_EQ(speech_->Utterances()[0].text, QStringLiteral("saved\n"));
        ASSERT_TRUE(WaitForOutput("ready\n"));
    }
    // Only the library command opened the library dialog.
    EXPECT_EQ(dialogs_.libraryCalls, 1);

    // A cancelled save, and one whose file could not be written, keep the
    // player in the game, and say so.
    for (const QString& file : {QString(), home_.filePath("gone/c.sav")}) {
        // An empty name cancels the save dialog, and gone/ makes the write fail.
        SCOPED_TRACE(file.toStdString());
        Type("B");
        ASSERT_TRUE(WaitForOutput("B\n"));
        dialogs_.answers = {ShellDialogs::Yes};
        dialogs_.files = {file};
        ASSERT_TRUE(Frame()->RunCommand(ID_NEW_GAME_LIBRARY));
        // The game's own "not saved" is followed by the shell's notice, and the player stays in
        // the running game.
        ASSERT_TRUE(WaitForOutput(QStringLiteral("not saved\nИгра не сохранена. Текущая игра продолжается.")));
        // The wait gives a start or a library dialog time to appear before both are counted.
        QTest::qWait(500);
        // One start at the top and one per command in the first loop make 4, and none is added
        // here.
        EXPECT_EQ(interpreter_->starts.size(), 4u);
        EXPECT_EQ(dialogs_.libraryCalls, 1);
        EXPECT_FALSE(CGameHistory::Instance().Saved());
        Type("C");
        ASSERT_TRUE(WaitForOutput("C\n"));
    }
}

TEST_F(ViewTest, game_over_is_said_once_with_the_keys_for_another) {
    UseScript([](FakeInterpreter&) {
        DisplayLine("The end.");
        // The run-time's end handshake: one more Enter ends the thread.
        char line[HOST_INPUT_SIZE];
        host_read_line(line, sizeof line);
    });
    Start();
    ASSERT_TRUE(WaitForOutput("The end.\n"));
    ASSERT_TRUE(WaitUntil([&] { return speech_->Utterances().size() == 1; }));
    // The line typed after the end brings up the game-over notice, with the three keys named in
    // it.
    Type("look");
    ASSERT_TRUE(WaitUntil([&] { return Output().startsWith(QStringLiteral("Игра окончена.")); }));
    for (const char* key : {"CTRL+N", "CTRL+L", "CTRL+R"}) EXPECT_TRUE(Output().contains(key)) << key;
    ASSERT_TRUE(WaitUntil([&] { return speech_->Utterances().size() == 2; }));
    const QString said = Output();
    // Typing again neither repeats the notice nor speaks it, and the text stays in the field.
    Type("look again");
    QTest::qWait(500);
    EXPECT_EQ(speech_->Utterances().size(), 2u);
    EXPECT_EQ(Output(), said);  // still there to be read
    // Nothing left to save: another game starts without the question.
    ASSERT_TRUE(Frame()->RunCommand(ID_RESTART_GAME));
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_EQ(interpreter_->starts.size(), 2u);
}

TEST_F(ViewTest, save_and_restore_type_the_game_verbs_only_while_game_runs) {
    Start({});
    // With no game, save and restore are disabled.
    EXPECT_FALSE(Frame()->IsCommandEnabled(ID_SAVE_GAME));
    EXPECT_FALSE(Frame()->IsCommandEnabled(ID_RESTORE_GAME));
    app_.reset();
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // Command states are refreshed by hand before the action is checked.
    Frame()->UpdateCommandStates();
    EXPECT_TRUE(Frame()->CommandAction(ID_SAVE_GAME)->isEnabled());
    // Ctrl+O sends the game's restore verb as if it had been typed.
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->Lines().size() == 1; }));
    EXPECT_EQ(interpreter_->Lines()[0], ToCodePage(QStringLiteral("загрузить")).toStdString());
}

TEST_F(ViewTest, find_selects_each_occurrence_then_stops) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // The first case-insensitive match of два is Два at 5 to 8, after the five characters of один
    // and a space; the next match is at 14.
    View()->ShowGameText(QStringLiteral("один Два один два"), false);
    View()->OnFind();
    CFindDialog* dialog = View()->FindDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetFindText(QStringLiteral("два"));
    dialog->findChild<QPushButton*>("findNext")->click();
    QTextCursor cursor = View()->OutputField()->textCursor();
    EXPECT_EQ(cursor.selectionStart(), 5);
    EXPECT_EQ(cursor.selectionEnd(), 8);
    // After a match the dialog closes itself.
    ASSERT_TRUE(WaitUntil([&] { return View()->FindDialog() == nullptr; }));
    View()->OnFindNext();
    EXPECT_EQ(View()->OutputField()->textCursor().selectionStart(), 14);
    // No more matches: said in a box a screen reader reads, not by a beep alone.
    EXPECT_TRUE(dialogs_.asked.empty());
    View()->OnFindNext();
    // With no further match, the selection stays where it was.
    EXPECT_EQ(View()->OutputField()->textCursor().selectionStart(), 14);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Дальше текст «два» не встречается."));
    EXPECT_EQ(dialogs_.asked[0].caption, QStringLiteral("Поиск"));

    View()->OnFind();
    View()->FindDialog()->SetFindText(QStringLiteral("ОДИН"));
    // With case matching on, ОДИН matches nothing, so the dialog stays open and a message box says
    // so.
    View()->FindDialog()->findChild<QCheckBox*>("matchCase")->setChecked(true);
    View()->FindDialog()->findChild<QPushButton*>("findNext")->click();
    QCoreApplication::processEvents();
    EXPECT_NE(View()->FindDialog(), nullptr);  // not found: the dialog stays
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[1].text, QStringLiteral("Текст «ОДИН» не найден."));
}

TEST_F(ViewTest, choice_prompt_keeps_input_field_in_use) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // Text of this form puts the game history into choice mode, which must not hide or disable the
    // input field.
    View()->ShowGameText(QStringLiteral("Налево или направо,Что вы будете делать дальше?"), true);
    EXPECT_TRUE(CGameHistory::Instance().ChoiceMode());
    EXPECT_TRUE(Input()->isVisible());
    EXPECT_TRUE(Input()->isEnabled());
    Play("left");
}

TEST_F(ViewTest, fonts_and_colours_come_from_settings_with_defaults) {
    WriteSetting(settings::kFontHeight, 30);
    WriteSetting(settings::kInBackColour, 0x0000FF);  // 0x00BBGGRR: red
    Start();
    QPlainTextEdit* output = View()->OutputField();
    EXPECT_EQ(output->font().pixelSize(), 30);
    EXPECT_EQ(Input()->font().pixelSize(), 30);
    // With a 30-pixel font, the input field is 40 pixels high.
    EXPECT_EQ(Input()->height(), 40);
    EXPECT_EQ(output->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_EQ(output->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(Input()->palette().color(QPalette::Base), QColor(255, 0, 0));
    // The input field sits at the bottom, a gap of its height above it.
    EXPECT_EQ(Input()->geometry().bottom(), View()->height() - 1);
    // The output field loses the input field's height twice, 40 for the field and 40 for the gap,
    // which makes 80.
    EXPECT_EQ(output->geometry().height(), View()->height() - 80);
}

TEST_F(ViewTest, start_empties_chatbot_user_files_but_keeps_folders) {
    QDir(home_.path()).mkpath("USERS/keep");
    QFile(home_.filePath("USERS/user.lifter.state")).open(QIODevice::WriteOnly);
    QFile(home_.filePath("USERS/keep/x.txt")).open(QIODevice::WriteOnly);
    // Start-up deletes the files directly in USERS but leaves subfolders and their contents.
    Start();
    EXPECT_FALSE(QFile::exists(home_.filePath("USERS/user.lifter.state")));
    EXPECT_TRUE(QFile::exists(home_.filePath("USERS/keep/x.txt")));
}

TEST_F(ViewTest, reset_of_settings_deletes_file_after_yes_only) {
    WriteSetting(settings::kFontHeight, 25);
    Start();
    dialogs_.answers = {ShellDialogs::No};
    EXPECT_TRUE(Frame()->RunCommand(ID_RESET_SETTINGS));
    EXPECT_TRUE(QFile::exists(home_.filePath("settings.ini")));
    dialogs_.answers = {ShellDialogs::Yes};
    EXPECT_TRUE(Frame()->RunCommand(ID_RESET_SETTINGS));
    EXPECT_FALSE(QFile::exists(home_.filePath("settings.ini")));
    // There are three questions: the confirmation answered No, the same one answered Yes, then the
    // note to restart.
    ASSERT_EQ(dialogs_.asked.size(), 3u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Вы уверены что хотите сбросить все настойки интерфейса?"));
    EXPECT_EQ(dialogs_.asked[2].text, QStringLiteral("Для полного сброса настроек, перезапустите программу"));
    // The running view keeps the font it started with until the program restarts.
    EXPECT_EQ(View()->OutputField()->font().pixelSize(), 25);
}

#ifdef QUILLON_HAVE_CHAT_BRIDGE
// The menu's save goes to the game, not to the bot, and its answer is heard
// while the conversation goes on; saving before a restart too.
TEST_F(ViewTest, save_from_the_menu_reaches_the_game_during_a_conversation) {
    UseScript(SavingGame("DIALOG_WITH_LIFTER"));
    Start();
    // The opening line that starts a conversation is shown only as two line breaks.
    ASSERT_TRUE(WaitForOutput("\n\n"));
    // A is taken by the conversation, so the game's lines below hold only the save verb.
    Type("A");
    dialogs_.files = {home_.filePath("saves/talk.sav")};
    ASSERT_TRUE(Frame()->RunCommand(ID_SAVE_GAME));
    ASSERT_TRUE(WaitForOutput("saved\n"));
    EXPECT_EQ(interpreter_->Lines(),
              std::vector<std::string>{ToCodePage(QStringLiteral("сохранить")).toStdString()});
    EXPECT_TRUE(CGameHistory::Instance().Saved());
    // The conversation is still on: a typed line goes to the bot.
    Type("B");
    // 300 ms gives a forwarded line time to reach the game.
    QTest::qWait(300);
    EXPECT_EQ(interpreter_->Lines().size(), 1u);

    dialogs_.answers = {ShellDialogs::Yes};
    dialogs_.files = {home_.filePath("saves/talk2.sav")};
    // Yes saves to talk2.sav through the game before the restart starts it again.
    ASSERT_TRUE(Frame()->RunCommand(ID_RESTART_GAME));
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->starts.size() == 2; }));
    EXPECT_TRUE(QFile::exists(home_.filePath("saves/talk2.sav")));
}

TEST_F(ViewTest, conversation_takes_lines_until_ending_phrase) {
    UseScript([](FakeInterpreter& self) {
        DisplayLine("Lifter.");
        DisplayLine("DIALOG_WITH_LIFTER");
        char line[HOST_INPUT_SIZE];
        while (host_read_line(line, sizeof line)) {
            self.AddLine(line);
            DisplayLine("back in game");
        }
    });
    Start();
    ASSERT_TRUE(WaitForOutput("Lifter.\n\n\n"));
    Type(QStringLiteral("Привет"));
    // The greeting stays with the conversation, and only the ending phrase is passed to the game,
    // in code-page bytes.
    QTest::qWait(300);
    EXPECT_TRUE(interpreter_->Lines().empty());
    Type(QStringLiteral("закончить диалог"));
    ASSERT_TRUE(WaitForOutput("back in game\n"));
    EXPECT_EQ(interpreter_->Lines(), std::vector<std::string>{ToCodePage(QStringLiteral("закончить диалог")).toStdString()});
}
#endif

}  // namespace
