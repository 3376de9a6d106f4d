/*
 * Test doubles for the shell's view tests. FakeInterpreter runs a script on a thread of its own,
 * which stands in for the interpreter. While the script runs it marks
 * host_channel.interpreter_running, and it gathers received lines under its own mutex. Stop raises
 * stop_requested under the channel's lock, wakes the waiters, joins the thread and then lowers the
 * flag. ScriptedDialogs records every request and answers it from queues the test fills, using a
 * fixed reply when a queue is empty.
 */
#include "fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void FakeInterpreter::StartThread(const QByteArray& gameArgument, const QByteArray& logArgument) {
    starts.emplace_back(gameArgument, logArgument);
    // The thread captures this, so the object must outlive it; the destructor calls Stop to join
    // it first.
    thread_ = std::thread([this] {
        host_channel.interpreter_running.store(1);
        try {
            script_(*this);
        } catch (const InterpreterExit&) {
            ++stopped;
        }
        // Reached on both paths, so the running flag drops however the script ended.
        host_channel.interpreter_running.store(0);
    });
}

void FakeInterpreter::Stop() {
    // With nothing running, whether never started or already joined, this returns at once, so a
    // later call from the destructor is harmless.
    if (!thread_.joinable()) return;
    {
        // The flag is set under the channel's lock, so a thread that tests it under that lock
        // before waiting on changed cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(host_channel.lock);
        host_channel.stop_requested.store(1);
    }
    host_channel.changed.notify_all();
    thread_.join();
    // The flag is cleared only after the join, so a later start does not stop at once.
    host_channel.stop_requested.store(0);
}

FakeInterpreter::Script FakeInterpreter::Echo(const std::string& welcome) {
    return [welcome](FakeInterpreter& self) {
        DisplayLine(welcome.c_str());
        char line[HOST_INPUT_SIZE];
        // The loop ends as soon as host_read_line returns false.
        while (host_read_line(line, sizeof line)) {
            self.AddLine(line);
            DisplayLine(("\xCE\xF2\xE2\xE5\xF2: " + std::string(line)).c_str());  // "Ответ: "
        }
    };
}

std::vector<std::string> FakeInterpreter::Lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

void FakeInterpreter::AddLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(line);
}

ShellDialogs::Answer ScriptedDialogs::Ask(QWidget*, const QString& text, const QString& caption, Buttons buttons,
                                          Answer defaultAnswer) {
    asked.push_back({text, caption, buttons, defaultAnswer});
    // With an empty queue, an OkOnly question gets Ok and every other kind gets Cancel.
    if (answers.empty()) return buttons == OkOnly ? Ok : Cancel;
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& folder, const QString& filter) {
    fileFolders.push_back(folder);
    fileFilters.push_back(filter);
    // An empty queue gives an empty name, which callers treat as a cancelled dialog.
    if (files.empty()) return {};
    QString file = files.front();
    files.pop_front();
    return file;
}

QString ScriptedDialogs::SaveFile(QWidget* parent, const QString& folder, const QString& filter, const QString&) {
    // SaveFile shares OpenFile's queue and its records, and it ignores the suffix.
    return OpenFile(parent, folder, filter);
}

bool ScriptedDialogs::ChooseGame(QWidget*, QString* gameFile, QString* gameName) {
    ++libraryCalls;
    // An empty file name means cancelled, unless libraryEndsEmpty is set; then it succeeds with
    // empty strings.
    if (libraryFile.isEmpty() && !libraryEndsEmpty) return false;
    *gameFile = libraryFile;
    *gameName = libraryName;
    return true;
}

int ScriptedDialogs::GameMessage(const HostDialogRequest& request) {
    // fromLatin1 keeps one character per byte, so the prompt is compared as raw 8-bit text.
    gameMessages.push_back(QString::fromLatin1(request.prompt));
    return gameMessageAnswer;
}

void DisplayLine(const char* text) {
    host_display(text);
    host_display("\n");
}

// Polls done. Between checks it lets events run for up to 10 ms and sleeps 5 ms, and it gives up
// once more than timeoutMs have passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
