/*
 * One speech channel for the whole program; its backend is made on first use, so every call goes
 * through Backend(). Unload drops the backend, the next call creates a fresh one, and SetBackend
 * puts another in its place.
 */
#include "screen_reader.h"

CScreenReader& CScreenReader::Instance() {
    static CScreenReader reader;
    return reader;
}

SpeechOutput& CScreenReader::Backend() {
    if (!backend_) backend_ = CreateSpeechOutput();
    return *backend_;
}

bool CScreenReader::Speak(const QString& text) {
    // An emptied field has nothing to say.
    if (text.trimmed().isEmpty()) return true;
    SpeechOutput& backend = Backend();
    for (const QString& paragraph : SpeechParagraphs(text)) {
        // The first paragraph the backend refuses ends the call with false; the paragraphs before
        // it have already been handed over.
        if (!backend.Speak(paragraph)) return false;
    }
    return true;
}

void CScreenReader::Stop() { Backend().Stop(); }

QString CScreenReader::ScreenReaderName() { return Backend().ScreenReaderName(); }

void CScreenReader::Unload() { backend_.reset(); }

void CScreenReader::SetBackend(std::unique_ptr<SpeechOutput> backend) { backend_ = std::move(backend); }
