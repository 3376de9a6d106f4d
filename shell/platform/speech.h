// Speech output: the three things the shell asks of a screen reader.
//
// The view speaks every new game text itself, because a screen reader does
// not announce text that changes in a read-only field while the input field
// has the focus. Backends: speech-dispatcher (Linux), a recording double for
// tests, and on Windows a screen-reader output library loaded at run time
// (not built here; it plugs in through CreateSpeechOutput).
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual bool HasSpeech() = 0;
    // Queues the text after whatever is being spoken; never interrupts.
    virtual void Speak(const QString& text) = 0;
    // Name of the running screen reader, empty when none runs.
    virtual QString ScreenReaderName() = 0;
};

// Talks to the speech-dispatcher daemon through libspeechd. Connects on first
// use; without a daemon HasSpeech is false and Speak does nothing.
class SpeechDispatcherOutput : public SpeechOutput {
public:
    SpeechDispatcherOutput();
    ~SpeechDispatcherOutput() override;
    bool HasSpeech() override;
    void Speak(const QString& text) override;
    QString ScreenReaderName() override;
    // The synthesis module the daemon uses, for diagnostics; empty when none.
    QString OutputModule();

private:
    bool Connect();
    void* connection_ = nullptr;  // SPDConnection, kept out of this header
    bool tried_ = false;
    QByteArray defaultLanguage_;
    QByteArray currentLanguage_;
};

// Test double: remembers every utterance with the moment it was asked for.
class RecordingSpeechOutput : public SpeechOutput {
public:
    struct Utterance {
        QString text;
        std::chrono::steady_clock::time_point at;
        bool interrupting;
    };
    bool HasSpeech() override { return true; }
    void Speak(const QString& text) override;
    QString ScreenReaderName() override { return screenReaderName; }

    std::vector<Utterance> Utterances();
    void Clear();

    QString screenReaderName;

private:
    std::mutex mutex_;
    std::vector<Utterance> utterances_;
};

// "Orca" when Orca runs for this user, otherwise empty.
QString DetectScreenReader();

// The platform's backend.
std::unique_ptr<SpeechOutput> CreateSpeechOutput();
