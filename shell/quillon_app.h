// The application object (CQuillonApp): start-up from the command line to a
// shown window with a game perhaps running, and the starting and replacing of
// game runs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CMainFrame;

class CQuillonApp : public QObject {
    Q_OBJECT
public:
    CQuillonApp();
    ~CQuillonApp() override;

    static CQuillonApp* Instance();

    // `arguments` are the program's own (after Qt has taken its options):
    // [--home DIR] [GAME]. Returns false when the program must quit.
    bool InitInstance(const QStringList& arguments);

    void StartGame(const QString& gameFile, const QString& gameName);
    void StartInterpreter(const QString& gameFile, const QString& gameName, bool transcript);

    CMainFrame* Frame() const { return frame_.get(); }

    // The game of the current or last game run.
    QString gameFile;
    QString gameName;

private:
    std::unique_ptr<CMainFrame> frame_;
};

// Parsed command line of the program.
struct CommandLine {
    QString home;   // --home DIR
    QString game;   // the optional game file, unchanged
    QString error;  // set when the line cannot be understood
};
CommandLine ParseCommandLine(const QStringList& arguments);

// The name shown for a game given on the command line: the text after its
// last separator.
QString GameNameFromPath(const QString& path);

class QTranslator;
// Loads Qt's Russian texts into `translator` and installs it, so that Qt's
// own parts of our dialogs (the overwrite question of a save, standard
// buttons) speak Russian too. False where the system lacks the translation.
bool InstallQtRussian(QTranslator* translator);
