// The program's one speech channel (CScreenReader): created with the view,
// released when the main window closes. Wraps whichever speech backend the
// platform provides; tests install the recording one.
#pragma once

#include "platform/speech.h"

#include <QString>

#include <memory>

class CScreenReader {
public:
    static CScreenReader& Instance();

    // Queues the text behind what is being spoken, a long text in
    // paragraphs. False when speech is unavailable (nothing handed over).
    bool Speak(const QString& text);
    // Silences our speech at once and drops what is queued.
    void Stop();
    QString ScreenReaderName();
    // Releases the backend (the connection to the speech service).
    void Unload();

    void SetBackend(std::unique_ptr<SpeechOutput> backend);

private:
    SpeechOutput& Backend();
    std::unique_ptr<SpeechOutput> backend_;
};
