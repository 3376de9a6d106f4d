#include "platform/home_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool IsWritableFolder(const QString& folder) {
    QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Copies the bundled games (with their info.ini) and the message catalogue
// that the folder lacks; files the player already has are never overwritten.
void SeedHome(const QString& bundledData, const QString& home) {
    if (bundledData.isEmpty()) return;
    QDir source(bundledData + "/games");
    QDir target(home + "/games");
    target.mkpath(".");
    for (const QFileInfo& file : source.entryInfoList(QDir::Files)) {
        const QString destination = target.filePath(file.fileName());
        if (!QFileInfo::exists(destination)) QFile::copy(file.absoluteFilePath(), destination);
    }
    const QString catalogue = bundledData + "/tadserr.msg";
    if (QFileInfo::exists(catalogue) && !QFileInfo::exists(home + "/tadserr.msg")) {
        QFile::copy(catalogue, home + "/tadserr.msg");
    }
}

}  // namespace

HomeChoice ChooseHomeFolder(const QString& requested, const QString& executableFolder,
                            const QString& bundledData) {
    if (!requested.isEmpty()) {
        QDir dir(requested);
        if (!dir.mkpath(".")) return {{}, "Не могу создать папку " + requested};
        return {dir.absolutePath(), {}};
    }
    if (!executableFolder.isEmpty() && IsWritableFolder(executableFolder) &&
        QFileInfo(executableFolder + "/games").isDir()) {
        return {QDir(executableFolder).absolutePath(), {}};
    }
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
    const QString home = data + "/quillon";
    if (!QDir().mkpath(home)) return {{}, "Не могу создать папку " + home};
    SeedHome(bundledData, home);
    return {QDir(home).absolutePath(), {}};
}

bool EnterHomeFolder(const QString& folder) {
    QDir dir(folder);
    for (const char* sub : {"saves", "logs", "USERS"}) dir.mkpath(sub);
    return QDir::setCurrent(folder);
}
