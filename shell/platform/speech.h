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
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual bool HasSpeech() = 0;
    // Queues the text after whatever is being spoken; never interrupts.
    // False when the text could not be handed over.
    virtual bool Speak(const QString& text) = 0;
    // Silences our own speech at once and drops what is queued.
    virtual void Stop() = 0;
    // Name of the running screen reader, empty when none runs.
    virtual QString ScreenReaderName() = 0;
};

// Talks to the speech-dispatcher daemon through libspeechd. Connects on
// first use and again whenever the connection is gone (the daemon restarts,
// or was not running yet): without a daemon HasSpeech is false and Speak
// hands nothing over.
class SpeechDispatcherOutput : public SpeechOutput {
public:
    SpeechDispatcherOutput();
    ~SpeechDispatcherOutput() override;
    bool HasSpeech() override;
    bool Speak(const QString& text) override;
    void Stop() override;
    QString ScreenReaderName() override;
    // The synthesis module the daemon uses, for diagnostics; empty when none.
    QString OutputModule();

private:
    bool Connect();
    void Disconnect();
    bool Say(const QString& text);
    void* connection_ = nullptr;  // SPDConnection, kept out of this header
    QByteArray defaultLanguage_;
    QByteArray currentLanguage_;
};

// Test double: remembers every utterance with the moment it was asked for,
// and every stop. With `available` off it hands nothing over, as a speech
// service that has gone away.
class RecordingSpeechOutput : public SpeechOutput {
public:
    struct Utterance {
        QString text;
        std::chrono::steady_clock::time_point at;
        bool interrupting;
    };
    bool HasSpeech() override { return available; }
    bool Speak(const QString& text) override;
    void Stop() override;
    QString ScreenReaderName() override { return screenReaderName; }

    std::vector<Utterance> Utterances();
    int Stops();
    void Clear();

    QString screenReaderName;
    std::atomic<bool> available{true};

private:
    std::mutex mutex_;
    std::vector<Utterance> utterances_;
    int stops_ = 0;
};

// A long text cut into the pieces it is handed to speech in, so that
// stopping takes effect within the text and other programs' messages can
// come between: paragraphs (blank lines), and paragraphs too long for one
// utterance at sentence ends. A text short enough stays whole.
QStringList SpeechParagraphs(const QString& text);

// "Orca" when Orca runs for this user, otherwise empty.
QString DetectScreenReader();

// The platform's backend.
std::unique_ptr<SpeechOutput> CreateSpeechOutput();
