// Test doubles for the view tests: a scripted interpreter on the far side of
// the real HostChannel, scripted dialogs, and helpers to let the event loop
// run until something happens.
#pragma once

#include "interpreter_control.h"
#include "shell_dialogs.h"

#include <host_channel.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs `script` on its own thread in place of the interpreter. The script
// talks to the shell only through host_display, host_read_line and the
// other host operations, as the run-time does.
class FakeInterpreter : public InterpreterControl {
public:
    using Script = std::function<void(FakeInterpreter& self)>;

    explicit FakeInterpreter(Script script) : script_(std::move(script)) {}
    ~FakeInterpreter() override { Stop(); }

    void Stop() override;

    // A script that greets with `welcome` and answers each line with
    // "Ответ: <line>".
    static Script Echo(const std::string& welcome);

    // Lines the script received (8-bit), the start-up arguments of every start.
    std::vector<std::string> Lines();
    void AddLine(const std::string& line);
    std::vector<std::pair<QByteArray, QByteArray>> starts;
    std::atomic<int> stopped{0};

protected:
    void StartThread(const QByteArray& gameArgument, const QByteArray& logArgument) override;

private:
    Script script_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ScriptedDialogs : public ShellDialogs {
public:
    struct Question {
        QString text;
        QString caption;
        Buttons buttons;
        Answer defaultAnswer;
    };
    Answer Ask(QWidget*, const QString& text, const QString& caption, Buttons buttons,
               Answer defaultAnswer = Yes) override;
    QString OpenFile(QWidget*, const QString& folder, const QString& filter) override;
    QString SaveFile(QWidget*, const QString& folder, const QString& filter, const QString& suffix) override;
    bool ChooseGame(QWidget*, QString* gameFile, QString* gameName) override;
    int GameMessage(const HostDialogRequest& request) override;

    std::vector<Question> asked;
    std::deque<Answer> answers;      // next answers to Ask; Cancel when empty
    std::deque<QString> files;       // next answers to OpenFile/SaveFile; "" = cancelled
    std::vector<QString> fileFolders;
    std::vector<QString> fileFilters;
    QString libraryFile, libraryName;  // ChooseGame: empty file = cancelled
    bool libraryEndsEmpty = false;     // ... unless this is set: a button, but no game
    int libraryCalls = 0;
    std::vector<QString> gameMessages;
    int gameMessageAnswer = HOST_BUTTON_OK;
};

// Prints a line as the run-time's formatter does: the text, then its line
// end as a piece of its own.
void DisplayLine(const char* text);

// Lets the event loop run until `done` holds or `timeoutMs` pass.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000);
