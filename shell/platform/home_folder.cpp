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

// Copies what `target` lacks of `source`, sub-folders included; files the
// player already has are never overwritten.
void CopyMissing(const QString& source, const QString& target) {
    QDir(target).mkpath(".");
    for (const QFileInfo& entry : QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString destination = target + "/" + entry.fileName();
        if (entry.isDir()) {
            CopyMissing(entry.absoluteFilePath(), destination);
        } else if (!QFileInfo::exists(destination)) {
            QFile::copy(entry.absoluteFilePath(), destination);
        }
    }
}

// Seeds the folder with the bundled games (with their info.ini), the
// chatbot scripts and the message catalogue.
void SeedHome(const QString& bundledData, const QString& home) {
    if (bundledData.isEmpty()) return;
    CopyMissing(bundledData + "/games", home + "/games");
    if (QFileInfo(bundledData + "/chatbot").isDir()) CopyMissing(bundledData + "/chatbot", home + "/chatbot");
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
        // A folder without games gets the bundled ones, as the default home
        // does: an empty library would leave a new player with nothing to do.
        const bool hasGames = QFileInfo(dir.filePath("games")).isDir();
        if (!dir.mkpath(".")) return {{}, "Не могу создать папку " + requested};
        if (!hasGames) SeedHome(bundledData, dir.absolutePath());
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
