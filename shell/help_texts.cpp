/*
 * Looks up a numbered help file in up to three folders and returns the first that decodes to
 * non-empty text.
 */
#include "help_texts.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

const QString kHelpTextError = QStringLiteral("Ошибка. Не могу отобразить текст справки.");

QString LoadHelpText(int number) {
    const QString name = QStringLiteral("help/%1.txt").arg(number);
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The search order is the current folder, the executable's folder, then the installed share
    // folder beside it.
    const QString folders[] = {QDir::currentPath(), programFolder, programFolder + QStringLiteral("/../share/quillon")};
    for (const QString& folder : folders) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // The text ends at its first NUL byte, as a resource text does.
        const QString text = FromCodePage(file.readAll());
        // An empty file, or one starting with a NUL, falls through to the next folder.
        if (!text.isEmpty()) return text;
    }
    return {};
}
