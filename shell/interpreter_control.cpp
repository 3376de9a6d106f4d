#include "interpreter_control.h"

#include "platform/codepage.h"

#include <host_channel.h>

namespace {
InterpreterControl* installed = nullptr;
}  // namespace

InterpreterControl& InterpreterControl::Get() {
    static HostInterpreterControl host;
    return installed ? *installed : host;
}

void InterpreterControl::Install(InterpreterControl* control) { installed = control; }

void InterpreterControl::Start(const QByteArray& gameArgument, const QByteArray& logArgument) {
    Stop();
    // The old game may have been stopped halfway through handing over its
    // text; with no thread left the channel starts clean, so none of that
    // text shows up as the new game's.
    host_reset_channel();
    StartThread(gameArgument, logArgument);
}

void HostInterpreterControl::StartThread(const QByteArray& gameArgument, const QByteArray& logArgument) {
    // The output field wraps the text at its own width, whatever the font size.
    host_set_display_wraps(false);
    host_start_interpreter(gameArgument.constData(), logArgument.constData());
}

void HostInterpreterControl::Stop() { host_stop_interpreter(); }

QByteArray TranscriptArgument(const QString& gameName, const QTime& startTime) {
    QString name = gameName;
    name.remove(QStringLiteral(".gam"), Qt::CaseSensitive);
    // The name may come from the library's info.ini; a separator in it must
    // not steer the transcript out of the logs folder.
    for (QChar& ch : name) {
        if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
    }
    return "-l " + ToCodePage(name) + ToCodePage(startTime.toString(QStringLiteral("HH_mm_ss"))) + ".txt";
}
