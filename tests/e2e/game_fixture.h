// The fixture of the end-to-end tests: a temporary program folder holding the
// bundled games, the real program started in it with the real run-time, the
// dialogs answered by a script and speech recorded. Helpers type commands as
// the player does and wait for the game's answers.
#pragma once

#include "fakes.h"

#include "command_table.h"
#include "game_history.h"
#include "main_frame.h"
#include "quillon_app.h"
#include "quillon_view.h"
#include "screen_reader.h"
#include "settings.h"

#include <host_channel.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class GameTest : public ::testing::Test {
protected:
    // A turn of the real run-time on a loaded shared machine: generous.
    static constexpr int kTurnMs = 30000;

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        startFolder_ = QDir::currentPath();
        host_reset_channel();
        CGameHistory::Instance() = CGameHistory();
        QDir(home_.path()).mkpath("games");
        for (const char* name : {"siyanie.gam", "lighthouse.gam", "info.ini"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_TEST_GAMES_DIR "/") + name,
                                    home_.filePath(QStringLiteral("games/") + name)))
                << name;
        }
        ShellDialogs::Install(&dialogs_);
        auto speech = std::make_unique<RecordingSpeechOutput>();
        speech_ = speech.get();
        CScreenReader::Instance().SetBackend(std::move(speech));
        CMainFrame::SetProcessExit([this](int code) { exitCode_ = code; });
    }

    void TearDown() override {
        app_.reset();
        InterpreterControl::Get().Stop();
        ShellDialogs::Install(nullptr);
        CScreenReader::Instance().SetBackend(nullptr);
        QDir::setCurrent(startFolder_);
    }

    // Starts the program as `quillon --home HOME GAME`.
    void Start(const QString& game = QStringLiteral("games/siyanie.gam")) {
        app_ = std::make_unique<CQuillonApp>();
        ASSERT_TRUE(app_->InitInstance(QStringList{"--home", home_.path(), game}));
        Frame()->activateWindow();
        QApplication::setActiveWindow(Frame());
    }

    CMainFrame* Frame() { return app_->Frame(); }
    CQuillonView* View() { return Frame()->View(); }
    QString Output() { return View()->OutputField()->toPlainText(); }
    QLineEdit* Input() { return View()->InputField(); }

    bool WaitForOutputWith(const QString& part, int timeoutMs = kTurnMs) {
        return WaitUntil([&] { return Output().contains(part); }, timeoutMs);
    }
    // Waits until the interpreter waits for the next command.
    bool WaitForPrompt() {
        return WaitUntil([] { return host_line_wanted() == HOST_WANT_LINE; }, kTurnMs);
    }
    // Types a command into the input field and presses Enter.
    void Type(const QString& command) {
        Input()->setFocus();
        Input()->setText(command);
        QTest::keyClick(Input(), Qt::Key_Return);
    }
    // Types a command once the game waits for one, and waits for an answer
    // holding `expected`.
    void Play(const QString& command, const QString& expected) {
        ASSERT_TRUE(WaitForPrompt()) << command.toStdString();
        Type(command);
        ASSERT_TRUE(WaitForOutputWith(expected))
            << command.toStdString() << " -> " << Output().toStdString();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    // A Russian folder name: every path crosses the code page boundary.
    QTemporaryDir home_{QDir::tempPath() + QStringLiteral("/Квиллон-XXXXXX")};
    QString startFolder_;
    ScriptedDialogs dialogs_;
    RecordingSpeechOutput* speech_ = nullptr;
    std::unique_ptr<CQuillonApp> app_;
    int exitCode_ = -1;
};

// The demo game's walkthrough: each command with the first line of the
// answer it gets (empty when the answer is hidden, as during a conversation).
struct WalkthroughStep {
    QString command;
    QString firstLine;
};
std::vector<WalkthroughStep> ReadWalkthrough();
