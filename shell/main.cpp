// quillon: the accessible player. Usage: quillon [--home DIR] [GAME]
#include "quillon_app.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv) {
    // Without this Qt exposes nothing to a screen reader started after us.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QTranslator qtRussian;
    InstallQtRussian(&qtRussian);
    CQuillonApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1))) return 1;
    return QApplication::exec();
}
