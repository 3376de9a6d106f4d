// Starting and stopping the interpreter thread, and the start-up arguments
// the shell hands it. The real control goes through the host; GUI tests put
// a scripted fake interpreter behind the same HostChannel instead.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

class InterpreterControl {
public:
    virtual ~InterpreterControl() = default;
    // Stops a running interpreter first (its game ends without saving), then
    // starts one on the 8-bit game path and transcript option. Throws
    // std::system_error when no thread can be created.
    void Start(const QByteArray& gameArgument, const QByteArray& logArgument);
    // Stops the running interpreter, if any, and waits for its thread.
    virtual void Stop() = 0;

    static InterpreterControl& Get();
    static void Install(InterpreterControl* control);

protected:
    // Starts the thread; no interpreter runs and the channel is clean.
    virtual void StartThread(const QByteArray& gameArgument, const QByteArray& logArgument) = 0;
};

class HostInterpreterControl : public InterpreterControl {
public:
    void Stop() override;

protected:
    void StartThread(const QByteArray& gameArgument, const QByteArray& logArgument) override;
};

// The transcript option for a game start: "-l ", the game's name without
// ".gam" (exact case, every occurrence) and with path separators made '_',
// the start time as "%H_%M_%S", ".txt"; in 8-bit text.
QByteArray TranscriptArgument(const QString& gameName, const QTime& startTime);
