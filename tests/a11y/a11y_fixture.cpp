// The real program with a scripted interpreter: it greets in Russian and
// answers each line with "Ответ: <line>", so the accessibility test can see
// text arrive and typed commands reach the game before the run-time plays
// real games.
#include "fakes.h"
#include "quillon_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // "Добро пожаловать в пещеру."
    FakeInterpreter interpreter(FakeInterpreter::Echo(
        "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC \xE2 \xEF\xE5\xF9\xE5\xF0\xF3."));
    InterpreterControl::Install(&interpreter);
    int code = 1;
    {
        CQuillonApp app;
        if (app.InitInstance(QApplication::arguments().mid(1))) code = QApplication::exec();
    }
    InterpreterControl::Install(nullptr);
    return code;
}
