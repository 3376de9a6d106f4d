// speech-dispatcher backend. Our texts go at "message" priority: a message
// waits in the queue until the one before it is finished, where "text"
// would cut off the text being read (and let other programs' texts cut ours).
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

SpeechDispatcherOutput::~SpeechDispatcherOutput() { Disconnect(); }

bool SpeechDispatcherOutput::Connect() {
    if (connection_) return true;
    connection_ = spd_open("quillon", "main", nullptr, SPD_MODE_THREADED);
    if (connection_) {
        char* language = spd_get_language(Spd(connection_));
        defaultLanguage_ = language ? QByteArray(language) : QByteArray();
        std::free(language);
    }
    return connection_ != nullptr;
}

void SpeechDispatcherOutput::Disconnect() {
    if (connection_) spd_close(Spd(connection_));
    connection_ = nullptr;
    currentLanguage_.clear();
}

bool SpeechDispatcherOutput::HasSpeech() { return Connect(); }

bool SpeechDispatcherOutput::Say(const QString& text) {
    // Russian games on a desktop set to another language: a Cyrillic text
    // read by a voice of that language is noise, so such text asks for "ru".
    bool cyrillic = false;
    for (QChar ch : text) cyrillic = cyrillic || (ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF);
    const QByteArray language = cyrillic ? QByteArray("ru") : defaultLanguage_;
    if (!language.isEmpty() && language != currentLanguage_) {
        if (spd_set_language(Spd(connection_), language.constData()) != 0) return false;
        currentLanguage_ = language;
    }
    return spd_say(Spd(connection_), SPD_MESSAGE, text.toUtf8().constData()) >= 0;
}

bool SpeechDispatcherOutput::Speak(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    // A connection whose daemon has gone (restarted, say) refuses the text;
    // a new connection reaches the daemon that runs now.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Connect()) return false;
        if (Say(text)) return true;
        Disconnect();
    }
    return false;
}

void SpeechDispatcherOutput::Stop() {
    // Cancels what this connection is saying and everything it queued.
    if (connection_) spd_cancel(Spd(connection_));
}

QString SpeechDispatcherOutput::ScreenReaderName() { return DetectScreenReader(); }

QString SpeechDispatcherOutput::OutputModule() {
    if (!Connect()) return {};
    char* module = spd_get_output_module(Spd(connection_));
    QString name = module ? QString::fromUtf8(module) : QString();
    std::free(module);
    return name;
}

bool RecordingSpeechOutput::Speak(const QString& text) {
    if (!available) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    utterances_.push_back({text, std::chrono::steady_clock::now(), false});
    return true;
}

void RecordingSpeechOutput::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stops_;
}

int RecordingSpeechOutput::Stops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}

std::vector<RecordingSpeechOutput::Utterance> RecordingSpeechOutput::Utterances() {
    std::lock_guard<std::mutex> lock(mutex_);
    return utterances_;
}

void RecordingSpeechOutput::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    utterances_.clear();
    stops_ = 0;
}

namespace {

// Longest piece handed over as one utterance (characters).
constexpr qsizetype kLongestUtterance = 1000;

bool EndsSentence(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    static const QString ends = QStringLiteral(".!?:;\u2026\u00BB\"");
    return ends.contains(trimmed.back());
}

// One line longer than an utterance: cut after sentence ends, or at a blank
// where a sentence runs on too long.
QStringList CutLongLine(const QString& line) {
    QStringList pieces;
    QString rest = line;
    while (rest.size() > kLongestUtterance) {
        qsizetype cut = -1;
        for (qsizetype i = kLongestUtterance - 1; i > 0 && cut < 0; --i) {
            if (rest[i] == ' ' && EndsSentence(rest.left(i))) cut = i;
        }
        if (cut < 0) cut = rest.lastIndexOf(' ', kLongestUtterance - 1);
        if (cut <= 0) cut = kLongestUtterance;
        pieces << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    if (!rest.isEmpty()) pieces << rest;
    return pieces;
}

}  // namespace

QStringList SpeechParagraphs(const QString& text) {
    if (text.size() <= kLongestUtterance) return {text};
    QStringList parts;
    QString current;
    auto flush = [&] {
        if (!current.trimmed().isEmpty()) parts << current.trimmed();
        current.clear();
    };
    for (const QString& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        for (const QString& piece : CutLongLine(line)) {
            // A paragraph that grows too long ends at a line that ends a
            // sentence, or at the latest where it would not fit.
            if (!current.isEmpty() && current.size() + piece.size() >= kLongestUtterance) flush();
            if (!current.isEmpty()) current += '\n';
            current += piece;
            if (current.size() >= kLongestUtterance / 2 && EndsSentence(current)) flush();
        }
    }
    flush();
    return parts;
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
