// The main window (CMainFrame): the menu bar and shortcuts built from the
// command table, the conversation view as its content, the caption showing
// the game's name, the remembered placement and the close questions.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

class CQuillonApp;
class CQuillonView;
class QAction;
class QLabel;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CQuillonApp* app);
    ~CMainFrame() override;

    CQuillonView* View() const { return view_; }

    // The document's title: the game's name, shown in the caption.
    void SetDocumentTitle(const QString& title);

    // Runs a command of the table when its enabling rule allows it.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;
    QAction* CommandAction(int id) const;
    void UpdateCommandStates();

    // Placement: applied once before the first show, stored at close.
    void ShowWithStoredPlacement();
    void StorePlacement();

    // How the process ends after a confirmed close; tests replace it.
    static void SetProcessExit(std::function<void(int)> exit);

    // Command handlers of the File menu.
    void OnNewGameFile();
    void OnNewGameLibrary();
    void OnSaveGame();
    void OnRestoreGame();
    void OnRestartGame();
    void OnResetSettings();
    void OnAppExit();
    void OnSettings();
    void OnAbout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    // Asks to save an unsaved game before another one replaces it; false
    // when the player cancels, or chose to save first: command `commandId`
    // then runs again once the game is saved.
    bool CheckUnsavedGame(int commandId);

    CQuillonApp* app_;
    CQuillonView* view_;
    QLabel* statusLine_;
    std::map<int, QAction*> actions_;
};
