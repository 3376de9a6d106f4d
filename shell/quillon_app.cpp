#include "quillon_app.h"

#include "game_history.h"
#include "interpreter_control.h"
#include "main_frame.h"
#include "platform/codepage.h"
#include "platform/home_folder.h"
#include "quillon_view.h"
#include "settings.h"
#include "shell_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTime>

#include <system_error>

#ifdef QUILLON_HAVE_CHAT_BRIDGE
#include "chat_bridge.h"
#endif

namespace {

CQuillonApp* instance = nullptr;

// The folder that holds the bundled games and the message catalogue: the
// executable's own in a build tree, share/quillon beside it once installed.
QString BundledDataFolder(const QString& executableFolder) {
    if (QFileInfo(executableFolder + "/games").isDir()) return executableFolder;
    const QString installed = QDir(executableFolder + "/../share/quillon").absolutePath();
    return QFileInfo(installed).isDir() ? installed : QString();
}

void StartChatbot(const QString& programPath) {
#ifdef QUILLON_HAVE_CHAT_BRIDGE
    StartChatbotEngine(programPath);
#else
    // No chatbot engine in this build: only its state files are removed, so
    // that no stale conversation state survives a start; a USERS that is a
    // link may lead anywhere and is left alone.
    if (QFileInfo(QStringLiteral("USERS")).isSymLink()) return;
    QDir users(QStringLiteral("USERS"));
    const QStringList states = {QStringLiteral("*.state"), QStringLiteral("*.state.tmp")};
    for (const QString& name : users.entryList(states, QDir::Files | QDir::Hidden | QDir::System)) users.remove(name);
#endif
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--home")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("После --home нужна папка");
                return line;
            }
            line.home = arguments[++i];
        } else if (argument.startsWith(QStringLiteral("--home="))) {
            line.home = argument.mid(7);
        } else if (argument.startsWith(QStringLiteral("--"))) {
            line.error = QStringLiteral("Неизвестный параметр ") + argument;
            return line;
        } else if (line.game.isEmpty()) {
            line.game = argument;
        }
    }
    return line;
}

QString GameNameFromPath(const QString& path) {
    const qsizetype separator = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(separator + 1);
}

CQuillonApp::CQuillonApp() { instance = this; }

CQuillonApp::~CQuillonApp() {
    // A thread still running at exit would take the process down with it.
    InterpreterControl::Get().Stop();
    if (instance == this) instance = nullptr;
}

CQuillonApp* CQuillonApp::Instance() { return instance; }

bool CQuillonApp::InitInstance(const QStringList& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.error.isEmpty()) {
        ShellDialogs::Get().Inform(nullptr, line.error, QStringLiteral("Quillon"));
        return false;
    }
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // A relative game path is meant from where the program was started.
    const QString startFolder = QDir::currentPath();
    const HomeChoice home = ChooseHomeFolder(line.home, executableFolder, BundledDataFolder(executableFolder));
    if (home.folder.isEmpty() || !EnterHomeFolder(home.folder)) {
        ShellDialogs::Get().Inform(nullptr, home.error.isEmpty() ? QStringLiteral("Не могу открыть папку программы")
                                                                 : home.error,
                                   QStringLiteral("Quillon"));
        return false;
    }

    frame_ = std::make_unique<CMainFrame>(this);
    frame_->View()->OnInitialUpdate();

    gameFile.clear();
    gameName.clear();
    if (line.game.isEmpty()) {
        QString file, name;
        if (ShellDialogs::Get().ChooseGame(nullptr, &file, &name)) {
            gameFile = file;
            gameName = name;
        }
        if (!gameFile.isEmpty()) StartGame(gameFile, gameName);
    } else {
        gameFile = line.game;
        // Relative to the folder the player started in, unless that game
        // only exists relative to the program's folder (games/zz.gam).
        if (QFileInfo(gameFile).isRelative() && !QFileInfo::exists(gameFile) &&
            QFileInfo::exists(QDir(startFolder).filePath(gameFile))) {
            gameFile = QDir(startFolder).filePath(gameFile);
        }
        gameName = GameNameFromPath(line.game);
        StartGame(gameFile, gameName);
    }

    frame_->ShowWithStoredPlacement();
    StartChatbot(QCoreApplication::applicationFilePath());
    return true;
}

void CQuillonApp::StartGame(const QString& file, const QString& name) {
    // The run-time spells file names in Windows-1251: a game path it cannot
    // spell would only get "could not open game file", whatever its origin
    // (command line, library, last game).
    if (!FitsCodePage(file)) {
        ShellDialogs::Get().Inform(frame_.get(), kPathNotUsable, QStringLiteral("Quillon"));
        return;
    }
    // Copies: the caller may pass our own members.
    const QString gameFileCopy = file, gameNameCopy = name;
    CIniFile ini = SettingsFile();
    const bool transcript = ReadAutoLog(ini);
    WriteLastGame(ini, gameFileCopy, gameNameCopy);
    StartInterpreter(gameFileCopy, gameNameCopy, transcript);
    if (frame_) {
        frame_->View()->GameStarted();
        frame_->View()->ShowGameText(QString(), true);
        frame_->SetDocumentTitle(gameNameCopy);
    }
    CGameHistory::Instance().NewGame();
}

void CQuillonApp::StartInterpreter(const QString& file, const QString& name, bool transcript) {
    const QByteArray gameArgument = ToCodePage(file);
    const QByteArray logArgument = transcript ? TranscriptArgument(name, QTime::currentTime()) : QByteArray();
    try {
        InterpreterControl::Get().Start(gameArgument, logArgument);
    } catch (const std::system_error&) {
        ShellDialogs::Get().Inform(frame_.get(), QStringLiteral("Unable to create TADS thread"),
                                   QStringLiteral("Quillon"));
    }
}

bool InstallQtRussian(QTranslator* translator) {
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
