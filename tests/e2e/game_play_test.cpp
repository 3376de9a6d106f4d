// A bundled game played in the window: its text shown and spoken, commands
// answered, recall and history, saving and restoring through the shell's
// dialogs, closing, and another game replacing the running one.
#include "game_fixture.h"

#include <QTextStream>

// Builds the walkthrough from the file. A line starting with '>' opens a step whose command is the
// rest of that line. The first non-blank line after it becomes the step's expected first line.
// Example: ">look", "", "Cabin", "More text" gives one step {"look", "Cabin"}. If the file cannot
// be opened, the list comes back empty rather than failing.
std::vector<WalkthroughStep> ReadWalkthrough() {
    std::vector<WalkthroughStep> steps;
    QFile file(QStringLiteral(QUILLON_TEST_WALKTHROUGH));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return steps;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // mid(1) drops only the '>' itself, so a space written after it stays in the command.
        if (line.startsWith('>')) {
            steps.push_back({line.mid(1), QString()});
        } else if (!steps.empty() && steps.back().firstLine.isEmpty() && !line.trimmed().isEmpty()) {
            // Only a still-empty firstLine is filled, so blank separators and later answer lines
            // are skipped. Lines before the first '>' are dropped because there is no step yet.
            steps.back().firstLine = line;
        }
    }
    return steps;
}

namespace {

// The last line of the opening room; once it is on screen, the whole opening text has arrived.
const QString kCabinLast = QStringLiteral("На столике: посадочный талон.");

TEST_F(GameTest, first_text_is_shown_and_spoken_and_each_answer_replaces_it) {
    Start();
    // Start() returns before the game has printed anything, so the test waits for the opening's
    // last line.
    ASSERT_TRUE(WaitForOutputWith(kCabinLast)) << Output().toStdString();
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("siyanie.gam - Quillon"));
    const QString opening = Output();
    EXPECT_TRUE(opening.startsWith(QStringLiteral("\nСЕВЕРНОЕ СИЯНИЕ\nНочная история в тумане.")))
        << opening.toStdString();
    // One line break per line of the game, no more.
    EXPECT_TRUE(opening.contains(QStringLiteral("Каюта 312\nТесная одноместная каюта"))) << opening.toStdString();
    EXPECT_TRUE(Input()->hasFocus());
    // Speech comes after the text is shown, so the test waits for it; the whole screen is one
    // utterance.
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }, kTurnMs));
    EXPECT_EQ(speech_->Utterances().back().text, opening);

    Play(QStringLiteral("осмотреть тумбочку"), QStringLiteral("Дверца закрыта."));
    // An exact match: the answer replaces the opening text instead of being appended to it.
    EXPECT_EQ(Output(), QStringLiteral("Казённая тумбочка с дверцей. Дверца закрыта.\n\n"));
    EXPECT_TRUE(Input()->text().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return speech_->Utterances().back().text == Output(); }, kTurnMs));
    // One utterance per screen: the opening and this answer.
    EXPECT_EQ(speech_->Utterances().size(), 2u);

    Play(QStringLiteral("открыть тумбочку"), QStringLiteral("Внутри: фонарик."));
    // Up recalls the newest command first; a second Up goes one command further back.
    Key(Qt::Key_Up);
    EXPECT_EQ(Input()->text(), QStringLiteral("открыть тумбочку"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Input()->text(), QStringLiteral("осмотреть тумбочку"));

    // The history screen opens with a title, then "> " with an empty command for the opening text,
    // then each command with its answer.
    Key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Output().startsWith(QStringLiteral("История\n> \n\nСЕВЕРНОЕ СИЯНИЕ")); }))
        << Output().toStdString();
    EXPECT_TRUE(Output().endsWith(QStringLiteral(
        "> осмотреть тумбочку\nКазённая тумбочка с дверцей. Дверца закрыта.\n\n"
        "> открыть тумбочку\nВы открыли тумбочку. Внутри: фонарик.\n\n")))
        << Output().toStdString();

    // The automatic transcript of this start, in the logs folder.
    const QStringList logs = QDir(home_.filePath("logs")).entryList(QDir::Files);
    // One game start writes exactly one transcript into the logs folder.
    ASSERT_EQ(logs.size(), 1) << logs.join(',').toStdString();
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral(" siyanie"))) << logs[0].toStdString();
}

TEST_F(GameTest, closing_an_unsaved_game_asks_first_and_keeps_the_placement) {
    Start();
    Play(QStringLiteral("осмотреть тумбочку"), QStringLiteral("Дверца закрыта."));
    Frame()->showNormal();
    Frame()->setGeometry(60, 70, 700, 500);

    // The scripted dialog cancels the close, so the process exit hook is never called and
    // exitCode_ keeps its initial -1.
    dialogs_.answers = {ShellDialogs::Cancel};
    Frame()->close();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Вы уверены что хотите выйти без сохранения игры?"));
    EXPECT_EQ(exitCode_, -1);
    EXPECT_TRUE(Frame()->isVisible());
    // The game goes on after the cancelled close.
    Play(QStringLiteral("открыть тумбочку"), QStringLiteral("Внутри: фонарик."));

    // This time the close is confirmed, so the settings are written and the exit hook receives 0.
    dialogs_.answers = {ShellDialogs::Yes};
    Frame()->close();
    EXPECT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(exitCode_, 0);
    const CIniFile ini(home_.filePath("settings.ini"));
    EXPECT_EQ(ini.GetInt("MainFrame", "WPlen", 0), 44);
    EXPECT_EQ(ini.GetString("main", "lastGameName"), QStringLiteral("siyanie.gam"));

    // A second start in the same home folder reads back the placement saved on close; only the
    // size is compared.
    app_.reset();
    Start();
    EXPECT_EQ(Frame()->geometry().size(), QSize(700, 500));
    ASSERT_TRUE(WaitForOutputWith(kCabinLast));
}

TEST_F(GameTest, menu_save_and_restore_go_through_the_dialogs_with_a_russian_name) {
    Start();
    Play(QStringLiteral("открыть тумбочку"), QStringLiteral("Внутри: фонарик."));
    Play(QStringLiteral("взять фонарик"), QStringLiteral("Вы взяли фонарик."));
    // After the last command nothing is saved yet; the save below must flip this flag.
    EXPECT_FALSE(CGameHistory::Instance().Saved());

    const QString saved = home_.filePath(QStringLiteral("saves/Ночь на лайнере.sav"));
    // This is the name the file dialog will return, with Cyrillic in both the folder and the file
    // name.
    dialogs_.files = {saved};
    // The menu command is sent only while the game waits for a line, so the save runs between
    // turns.
    ASSERT_TRUE(WaitForPrompt());
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Игра сохранена."))) << Output().toStdString();
    EXPECT_TRUE(QFile::exists(saved));
    // The dialog was opened once, in the saves folder, with the save filter.
    ASSERT_EQ(dialogs_.fileFolders.size(), 1u);
    EXPECT_EQ(QDir(dialogs_.fileFolders[0]), QDir(home_.filePath("saves")));
    EXPECT_EQ(dialogs_.fileFilters[0], QStringLiteral("Tads save (*.sav)"));
    EXPECT_TRUE(CGameHistory::Instance().Saved());
    // The menu save enters the history as the game's own save command.
    EXPECT_EQ(CGameHistory::Instance().Steps().back().command, QStringLiteral("сохранить"));

    // Dropping the flashlight after saving gives the restore something visible to undo.
    Play(QStringLiteral("бросить фонарик"), QStringLiteral("Вы положили фонарик."));
    Play(QStringLiteral("и"), QStringLiteral("У вас ничего нет."));

    // A cancelled dialog fails the restore and leaves the game as it is.
    dialogs_.files = {QString()};
    // An empty file name is the dialog's cancel.
    ASSERT_TRUE(WaitForPrompt());
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Отменено."))) << Output().toStdString();

    dialogs_.files = {saved};
    ASSERT_TRUE(WaitForPrompt());
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Игра загружена."))) << Output().toStdString();
    EXPECT_TRUE(Input()->hasFocus());
    // The flashlight is back in the inventory, as it was when the game was saved.
    Play(QStringLiteral("и"), QStringLiteral("фонарик"));

    // The saved game alone, given to the program, starts its game restored.
    app_.reset();
    // The .sav file passed as the only argument starts its game already restored.
    Start(saved);
    ASSERT_TRUE(WaitForPrompt());
    Play(QStringLiteral("и"), QStringLiteral("фонарик"));
}

// The name is chosen, but the saved game cannot be written (its folder is
// gone): the game says so, and the window does not take it as saved.
TEST_F(GameTest, a_save_that_cannot_be_written_leaves_the_game_unsaved) {
    Start();
    Play(QStringLiteral("открыть тумбочку"), QStringLiteral("Внутри: фонарик."));
    // The folder in this path does not exist, so writing the file must fail.
    const QString lost = home_.filePath(QStringLiteral("пропала/ночь.sav"));
    dialogs_.files = {lost};
    ASSERT_TRUE(WaitForPrompt());
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Не удалось сохранить игру."))) << Output().toStdString();
    EXPECT_FALSE(CGameHistory::Instance().Saved());
    // Because the save failed, closing still asks about leaving without saving.
    dialogs_.answers = {ShellDialogs::Cancel};
    Frame()->close();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Вы уверены что хотите выйти без сохранения игры?"));

    // Saving first before a restart: the player stays in this game.
    dialogs_.answers = {ShellDialogs::Yes};
    // Yes to saving first, with the same unwritable name; the failed save cancels the restart.
    dialogs_.files = {lost};
    ASSERT_TRUE(WaitForPrompt());
    ASSERT_TRUE(Frame()->RunCommand(ID_RESTART_GAME));
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Игра не сохранена. Текущая игра продолжается.")))
        << Output().toStdString();
    // The failure message and the notice that the game continues appear on one screen.
    EXPECT_TRUE(Output().startsWith(QStringLiteral("Не удалось сохранить игру."))) << Output().toStdString();
    Play(QStringLiteral("взять фонарик"), QStringLiteral("Вы взяли фонарик."));
    EXPECT_FALSE(QFile::exists(lost));
}

TEST_F(GameTest, another_game_from_the_library_replaces_the_running_one) {
    Start();
    Play(QStringLiteral("открыть тумбочку"), QStringLiteral("Внутри: фонарик."));

    // The answer No to saving the current game lets the library switch go ahead at once.
    dialogs_.answers = {ShellDialogs::No};
    // This is the game the scripted library dialog returns.
    dialogs_.libraryFile = home_.filePath(QStringLiteral("games/lighthouse.gam"));
    dialogs_.libraryName = QStringLiteral("lighthouse.gam");
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Stony Beach"))) << Output().toStdString();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, QStringLiteral("Сохранить текущую игру?"));
    EXPECT_TRUE(Output().startsWith(QStringLiteral("\nTHE LAST LAMP"))) << Output().toStdString();
    EXPECT_FALSE(Output().contains(QStringLiteral("Каюта"))) << Output().toStdString();
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("lighthouse.gam - Quillon"));
    // The history starts over with just the new game's opening.
    EXPECT_EQ(CGameHistory::Instance().Steps().size(), 1u);

    Play(QStringLiteral("w"), QStringLiteral("Fisherman's Hut"));
    EXPECT_FALSE(Output().contains(QStringLiteral("Каюта")));
    // Each game start gets its own transcript file, so two games give two files.
    EXPECT_EQ(QDir(home_.filePath("logs")).entryList(QDir::Files).size(), 2);

    // Restart brings the same game back at its start.
    dialogs_.answers = {ShellDialogs::No};
    // Restart reloads the game now running, not the first one.
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Stony Beach")));
    Play(QStringLiteral("e"), QStringLiteral("Boathouse"));
}

}  // namespace

namespace {

TEST_F(GameTest, quitting_the_game_shows_its_last_words_and_then_disables_saving) {
    Start();
    Play(QStringLiteral("конец"), QStringLiteral("Вы действительно хотите выйти?"));
    Play(QStringLiteral("да"), QStringLiteral("Спасибо за игру!"));
    // After the game's last words the interpreter is still running, so saving stays enabled.
    Frame()->UpdateCommandStates();
    EXPECT_TRUE(Frame()->IsCommandEnabled(ID_SAVE_GAME));
    // One more Enter closes the finished game; saving has nothing to save then.
    ASSERT_TRUE(WaitUntil([] { return host_line_wanted() == HOST_WANT_END; }, kTurnMs));
    Type(QString());
    // Once the finished game closes, save and restore are disabled but restart still works.
    ASSERT_TRUE(WaitUntil([&] { return !Frame()->IsCommandEnabled(ID_SAVE_GAME); }, kTurnMs));
    EXPECT_FALSE(Frame()->IsCommandEnabled(ID_RESTORE_GAME));
    EXPECT_TRUE(Frame()->IsCommandEnabled(ID_RESTART_GAME));
    // Restart plays the game again from its start.
    dialogs_.answers = {ShellDialogs::No};
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("На столике: посадочный талон.")));
    Play(QStringLiteral("осмотреть тумбочку"), QStringLiteral("Дверца закрыта."));
}

}  // namespace
