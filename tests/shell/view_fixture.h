// The shell's fixture for widget tests: a temporary program folder holding
// games/zz.gam, a scripted interpreter behind the real HostChannel, scripted
// dialogs and recorded speech; Start() runs the program's start-up in it.
#pragma once

#include "fakes.h"

#include "game_history.h"
#include "main_frame.h"
#include "quillon_app.h"
#include "quillon_view.h"
#include "screen_reader.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The game's welcome in its code-page bytes; the output field shows it decoded, and that decoded
// form is what the tests wait for.
inline const std::string kWelcome = "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC";  // "Добро пожаловать"

class ViewTest : public ::testing::Test {
protected:
    // The channel and the game history are process-wide and outlive each test, so they are reset
    // here; the current directory is recorded because start-up enters the home folder.
    void SetUp() override {
        startFolder_ = QDir::currentPath();
        host_reset_channel();
        CGameHistory::Instance() = CGameHistory();
        QDir(home_.path()).mkpath("games");
        // An empty file is enough for the default game path to name something that exists.
        QFile(home_.filePath("games/zz.gam")).open(QIODevice::WriteOnly);
        ShellDialogs::Install(&dialogs_);
        UseScript(FakeInterpreter::Echo(kWelcome));
        auto speech = std::make_unique<RecordingSpeechOutput>();
        speech_ = speech.get();
        CScreenReader::Instance().SetBackend(std::move(speech));
        // Closing the frame records its exit code here instead of ending the test process; -1
        // means no exit was asked for.
        CMainFrame::SetProcessExit([this](int code) { exitCode_ = code; });
    }

    void TearDown() override {
        // The app is destroyed first, so the frame is gone before the interpreter stops and the
        // fakes it calls are uninstalled.
        app_.reset();
        interpreter_->Stop();
        InterpreterControl::Install(nullptr);
        ShellDialogs::Install(nullptr);
        CScreenReader::Instance().SetBackend(nullptr);
        QDir::setCurrent(startFolder_);
    }

    // Replaces the installed interpreter, which takes effect only for a Start() that follows.
    void UseScript(FakeInterpreter::Script script) {
        interpreter_ = std::make_unique<FakeInterpreter>(std::move(script));
        InterpreterControl::Install(interpreter_.get());
    }

    // Written before Start() so that start-up reads it.
    void WriteSetting(const char* key, int value) {
        CIniFile(home_.filePath("settings.ini")).WriteInt(settings::kMain, key, value);
    }

    // Starts the program with the given arguments after --home.
    void Start(QStringList arguments = {"games/zz.gam"}) {
        app_ = std::make_unique<CQuillonApp>();
        // With no arguments after --home, the program starts without a game.
        ASSERT_TRUE(app_->InitInstance(QStringList{"--home", home_.path()} + arguments));
        Frame()->activateWindow();
        QApplication::setActiveWindow(Frame());
    }

    CMainFrame* Frame() { return app_->Frame(); }
    CQuillonView* View() { return Frame()->View(); }
    QString Output() { return View()->OutputField()->toPlainText(); }
    QLineEdit* Input() { return View()->InputField(); }

    // True once the whole output field equals text, not merely once it contains it.
    bool WaitForOutput(const QString& text) {
        return WaitUntil([&] { return Output() == text; });
    }
    void Type(const QString& command) {
        Input()->setFocus();
        // QTest types ASCII only; the field gets the rest as one insertion.
        Input()->insert(command);
        QTest::keyClick(Input(), Qt::Key_Return);
    }
    // Types a command and waits for the scripted answer.
    void Play(const QString& command) {
        Type(command);
        // Matches the default script's answer, "Ответ: " followed by the command.
        ASSERT_TRUE(WaitForOutput(QStringLiteral("Ответ: ") + command + "\n")) << Output().toStdString();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to whichever widget has focus, as a player's key would, and pending events
        // then run so a shortcut's effect is visible at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    QTemporaryDir home_;
    QString startFolder_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<FakeInterpreter> interpreter_;
    RecordingSpeechOutput* speech_ = nullptr;
    std::unique_ptr<CQuillonApp> app_;
    int exitCode_ = -1;
};
