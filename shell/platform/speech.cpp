// speech-dispatcher backend. SPD_TEXT queues behind text already being read
// and never cuts into it, which is what a screen-reader user expects from a
// program that speaks on its own.
#include "platform/speech.h"

#include <QDir>
#include <QFile>

#include <libspeechd.h>
#include <unistd.h>

#include <cstdlib>

namespace {
SPDConnection* Spd(void* connection) { return static_cast<SPDConnection*>(connection); }
}  // namespace

SpeechDispatcherOutput::SpeechDispatcherOutput() = default;

SpeechDispatcherOutput::~SpeechDispatcherOutput() {
    if (connection_) spd_close(Spd(connection_));
}

bool SpeechDispatcherOutput::Connect() {
    if (!tried_) {
        tried_ = true;
        connection_ = spd_open("quillon", "main", nullptr, SPD_MODE_THREADED);
        if (connection_) {
            char* language = spd_get_language(Spd(connection_));
            defaultLanguage_ = language ? QByteArray(language) : QByteArray();
            std::free(language);
        }
    }
    return connection_ != nullptr;
}

bool SpeechDispatcherOutput::HasSpeech() { return Connect(); }

void SpeechDispatcherOutput::Speak(const QString& text) {
    if (!Connect() || text.trimmed().isEmpty()) return;
    // Russian games on a desktop set to another language: a Cyrillic text
    // read by a voice of that language is noise, so such text asks for "ru".
    bool cyrillic = false;
    for (QChar ch : text) cyrillic = cyrillic || (ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF);
    const QByteArray language = cyrillic ? QByteArray("ru") : defaultLanguage_;
    if (!language.isEmpty() && language != currentLanguage_) {
        spd_set_language(Spd(connection_), language.constData());
        currentLanguage_ = language;
    }
    spd_say(Spd(connection_), SPD_TEXT, text.toUtf8().constData());
}

QString SpeechDispatcherOutput::ScreenReaderName() { return DetectScreenReader(); }

QString SpeechDispatcherOutput::OutputModule() {
    if (!Connect()) return {};
    char* module = spd_get_output_module(Spd(connection_));
    QString name = module ? QString::fromUtf8(module) : QString();
    std::free(module);
    return name;
}

void RecordingSpeechOutput::Speak(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    utterances_.push_back({text, std::chrono::steady_clock::now(), false});
}

std::vector<RecordingSpeechOutput::Utterance> RecordingSpeechOutput::Utterances() {
    std::lock_guard<std::mutex> lock(mutex_);
    return utterances_;
}

void RecordingSpeechOutput::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    utterances_.clear();
}

QString DetectScreenReader() {
    // A process of ours named "orca" (Orca runs as a Python script, so its
    // command line is checked too).
    const QString uid = QString::number(getuid());
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) continue;
        QFile status("/proc/" + pid + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray statusText = status.readAll();
        if (!statusText.contains("\nUid:\t" + uid.toLatin1() + '\t')) continue;
        QFile commandLine("/proc/" + pid + "/cmdline");
        if (!commandLine.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& argument : commandLine.readAll().split('\0').mid(0, 2)) {
            if (argument == "orca" || argument.endsWith("/orca")) return QStringLiteral("Orca");
        }
    }
    return {};
}

std::unique_ptr<SpeechOutput> CreateSpeechOutput() {
    return std::make_unique<SpeechDispatcherOutput>();
}
