// Our speech against a real speech-dispatcher whose only voice takes a
// second per utterance and writes when each one starts and ends:
//   1. a text handed over while another is being spoken waits for it;
//   2. the stop key's call cuts the text being spoken and drops the rest of
//      a long text handed over in paragraphs;
//   3. after the daemon has been restarted, speech comes back by itself.
//
// usage: speech_check LOG RESTART_COMMAND
//   LOG: the file the voice writes ("start TEXT" / "end TEXT" lines);
//   RESTART_COMMAND: a shell command that stops and starts the daemon.
#include "screen_reader.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

QString logPath;

QStringList Said() {
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

int Fail(const char* what) {
    std::printf("FAIL: %s\nvoice log:\n%s\n", what, Said().join('\n').toUtf8().constData());
    return 1;
}

void ClearLog() { QFile(logPath).remove(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: speech_check LOG RESTART_COMMAND\n");
        return 2;
    }
    logPath = QString::fromLocal8Bit(argv[1]);
    CScreenReader& reader = CScreenReader::Instance();
    reader.SetBackend(std::make_unique<SpeechDispatcherOutput>());

    // 1. Queued: the second text starts only after the first has ended.
    ClearLog();
    if (!reader.Speak(QStringLiteral("первый ответ"))) return Fail("first text not handed over");
    if (!WaitFor([] { return Said().contains(QStringLiteral("start первый ответ")); }, 10000))
        return Fail("first text never started");
    if (!reader.Speak(QStringLiteral("второй ответ"))) return Fail("second text not handed over");
    if (!WaitFor([] { return Said().contains(QStringLiteral("end второй ответ")); }, 10000))
        return Fail("second text never finished");
    const QStringList queued = {QStringLiteral("start первый ответ"), QStringLiteral("end первый ответ"),
                                QStringLiteral("start второй ответ"), QStringLiteral("end второй ответ")};
    if (Said() != queued) return Fail("the second text cut into the first");

    // 2. Stopped: a long text goes over in paragraphs; the stop cuts the one
    // being spoken and none of the others follows.
    ClearLog();
    QString help;
    for (int i = 1; i <= 6; ++i) {
        help += QStringLiteral("Абзац %1. ").arg(i) + QString(QStringLiteral("Длинное предложение справки. ")).repeated(30);
        help += QStringLiteral("\n\n");
    }
    if (!reader.Speak(help)) return Fail("help text not handed over");
    if (!WaitFor([] { return !Said().isEmpty(); }, 10000)) return Fail("help text never started");
    reader.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const QStringList stopped = Said();
    if (stopped.size() != 1 || !stopped[0].startsWith(QStringLiteral("start Абзац 1.")))
        return Fail("speech went on after the stop");

    // 3. The daemon restarts: the next text reaches the new one.
    if (std::system(argv[2]) != 0) return Fail("could not restart speech-dispatcher");
    ClearLog();
    if (!reader.Speak(QStringLiteral("после перезапуска"))) return Fail("no reconnection after the restart");
    if (!WaitFor([] { return Said().contains(QStringLiteral("end после перезапуска")); }, 10000))
        return Fail("text after the restart never spoken");

    std::printf("PASS: queued, stopped mid-text, reconnected after a restart\n");
    return 0;
}
