// The window with the real interpreter playing a small game of our own
// (tests/shell/games/window.t): what the game prints reaches the output
// field, speech and history whole and readable, and its status line stays
// apart from its text.
#include "view_fixture.h"

#include "command_table.h"
#include "interpreter_control.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>

namespace {

class GameViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        QFile::copy(QStringLiteral(WINDOW_GAME), home_.filePath("games/window.gam"));
        // The program's own interpreter thread instead of the script.
        InterpreterControl::Install(nullptr);
    }

    void StartGame() {
        Start({"games/window.gam"});
        ASSERT_TRUE(WaitUntil([&] { return Output().contains(QStringLiteral("Вы в каюте.")); }, 10000))
            << Output().toStdString();
    }

    // Types a command and waits for the game's prompt after the answer.
    void Turn(const QString& command, const QString& expected) {
        Type(command);
        ASSERT_TRUE(WaitUntil([&] { return Output().contains(expected) && Output().contains(kPrompt); }, 10000))
            << Output().toStdString();
    }

    QString Spoken() {
        QString all;
        for (const auto& utterance : speech_->Utterances()) all += utterance.text + '\n';
        return all;
    }

    static bool HasControlCharacters(const QString& text) {
        for (QChar ch : text) {
            if (ch.unicode() < 0x20 && ch != '\n' && ch != '\t') return true;
        }
        return false;
    }

    const QString kPrompt = QStringLiteral("ЖИЗНЬ: 100, ОРУЖИЕ: нет>");
    const QString kStatusLine = QStringLiteral("Каюта 312 Каюта 312");
};

TEST_F(GameViewTest, a_turn_longer_than_the_channel_reaches_field_speech_and_history_whole) {
    StartGame();
    speech_->Clear();
    Turn(QStringLiteral("длинно"), QStringLiteral("Конец рассказа."));
    for (int line : {1, 2, 150, 399, 400}) {
        const QString expected = QStringLiteral("Строка %1 из четырёхсот длинного рассказа.\n").arg(line);
        EXPECT_TRUE(Output().contains(expected)) << line;
        EXPECT_TRUE(CGameHistory::Instance().HistoryText().contains(expected)) << line;
    }
    EXPECT_EQ(Output().count(QStringLiteral("длинного рассказа")), 400);
    // Spoken whole, in pieces a stop key can cut between.
    ASSERT_TRUE(WaitUntil([&] { return Spoken().contains(QStringLiteral("Конец рассказа.")); }));
    const auto utterances = speech_->Utterances();
    EXPECT_GT(utterances.size(), 10u);
    for (const auto& utterance : utterances) EXPECT_LE(utterance.text.size(), 1000);
    EXPECT_EQ(Spoken().count(QStringLiteral("длинного рассказа")), 400);
    EXPECT_TRUE(Spoken().contains(QStringLiteral("Строка 1 из четырёхсот")));
}

TEST_F(GameViewTest, dashes_and_quotation_marks_are_shown_and_spoken_as_characters) {
    StartGame();
    speech_->Clear();
    Turn(QStringLiteral("тире"), QStringLiteral("ушёл"));
    EXPECT_TRUE(Output().startsWith(QStringLiteral("Он сказал — “Привет”, и ушёл…\n"))) << Output().toStdString();
    EXPECT_FALSE(HasControlCharacters(Output()));
    ASSERT_TRUE(WaitUntil([&] { return Spoken().contains(QStringLiteral("ушёл")); }));
    EXPECT_TRUE(Spoken().contains(QStringLiteral("Он сказал — “Привет”, и ушёл…")));
    EXPECT_FALSE(HasControlCharacters(Spoken()));
}

TEST_F(GameViewTest, the_status_line_stays_out_of_the_game_text_and_is_heard_on_demand) {
    StartGame();
    auto* statusLine = Frame()->statusBar()->findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(statusLine, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return statusLine->text() == kStatusLine; })) << statusLine->text().toStdString();
    EXPECT_EQ(View()->StatusLine(), kStatusLine);
    Turn(QStringLiteral("эхо"), QStringLiteral("Эхо."));
    Turn(QStringLiteral("эхо"), QStringLiteral("Эхо."));
    // Only the game's answer and its own prompt, not a word of the status line.
    EXPECT_EQ(Output(), QStringLiteral("Эхо.\n\n") + kPrompt);
    EXPECT_FALSE(CGameHistory::Instance().HistoryText().contains(QStringLiteral("Каюта")));
    EXPECT_FALSE(Spoken().contains(QStringLiteral("Каюта")));
    // Nor in the transcript, which the game wrote in logs/.
    const QStringList logs = QDir(home_.filePath("logs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(',').toStdString();
    QFile transcript(QDir(home_.filePath("logs")).filePath(logs[0]));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    const QByteArray written = transcript.readAll();
    EXPECT_TRUE(written.contains("\xDD\xF5\xEE."));            // "Эхо."
    EXPECT_FALSE(written.contains("\xCA\xE0\xFE\xF2\xE0"));  // "Каюта"

    // The key speaks it at once: what was being said stops first.
    speech_->Clear();
    ASSERT_TRUE(Frame()->RunCommand(ID_SPEAK_STATUS_LINE));
    ASSERT_EQ(speech_->Utterances().size(), 1u);
    EXPECT_EQ(speech_->Utterances()[0].text, kStatusLine);
    EXPECT_EQ(speech_->Stops(), 1);
}

TEST_F(GameViewTest, at_sign_without_a_name_asks_for_the_command_script) {
    StartGame();
    QFile script(home_.filePath("commands.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(">\xFD\xF5\xEE\n");  // ">эхо"
    script.close();
    // Cancelled: nothing is read, the game goes on.
    Type(QStringLiteral("@"));
    ASSERT_TRUE(WaitUntil([&] { return dialogs_.fileFilters.size() == 1; }));
    EXPECT_EQ(dialogs_.fileFilters[0], kCommandFileFilter);
    EXPECT_EQ(QDir(dialogs_.fileFolders[0]), QDir(home_.path()));
    Turn(QStringLiteral("тире"), QStringLiteral("ушёл"));
    // Chosen: its commands run.
    dialogs_.files.push_back(script.fileName());
    Type(QStringLiteral("@"));
    ASSERT_TRUE(WaitUntil([&] { return Output().contains(QStringLiteral("Эхо.")); }, 10000)) << Output().toStdString();
    EXPECT_EQ(dialogs_.fileFilters.size(), 2u);
}

}  // namespace
