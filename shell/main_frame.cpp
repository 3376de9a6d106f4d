/*
 * Runs the main window. It builds the menus and key actions from the command table and sends every
 * command through RunCommand, which checks the command's enabling rule. It stores the window
 * placement as a Windows-style binary record in the settings file and restores it on show. New
 * game, restart and exit are checked against an unsaved game first. Closing ends the whole process
 * through a replaceable exit function, so no destructor waits on the interpreter thread.
 */
#include "main_frame.h"

#include "about_dialog.h"
#include "command_table.h"
#include "platform/codepage.h"
#include "game_history.h"
#include "quillon_app.h"
#include "quillon_view.h"
#include "screen_reader.h"
#include "settings.h"
#include "settings_dialog.h"
#include "shell_dialogs.h"

#include <host_channel.h>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// SetProcessExit can replace this function, so a test can watch the exit code instead of ending.
std::function<void(int)>& ProcessExit() {
    // The interpreter thread may be deep in a game: ending the process is the
    // only stop that never waits for it.
    static std::function<void(int)> exit = [](int code) {
        std::fflush(nullptr);
        // std::_Exit runs no atexit handlers or static destructors, so buffered C output is
        // flushed by hand first.
        std::_Exit(code);
    };
    return exit;
}

// The placement record as Windows lays it out (44 bytes, little-endian
// 32-bit fields): length, flags, show state, minimised position, maximised
// position, normal rectangle (left, top, right, bottom). On this system only
// the show state and the normal rectangle carry meaning.
constexpr int kPlacementSize = 44;
// These show-state values go into field 2 of the record; any other stored value reads back as not
// maximised.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;

struct Placement {
    bool maximized = false;
    QRect normal;
};

void PutInt(std::array<unsigned char, kPlacementSize>& bytes, int index, qint32 value) {
    for (int i = 0; i < 4; ++i) bytes[std::size_t(index * 4 + i)] = static_cast<unsigned char>(quint32(value) >> (8 * i));
}

// Inverse of PutInt; going through quint32 keeps negative values such as -1 intact.
qint32 GetInt(const std::array<unsigned char, kPlacementSize>& bytes, int index) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value |= quint32(bytes[std::size_t(index * 4 + i)]) << (8 * i);
    return qint32(value);
}

// Returns false on any mismatch, and the caller then shows the window at its default size.
bool ReadPlacement(Placement* placement) {
    const CIniFile ini = SettingsFile();
    const int length = ini.GetInt(settings::kMainFrame, settings::kPlacementLength, 0);
    if (length != kPlacementSize) return false;
    std::array<unsigned char, kPlacementSize> bytes{};
    if (!ini.GetStruct(settings::kMainFrame, settings::kPlacement, bytes.data(), bytes.size())) return false;
    // Both the stored length key and the record's own length field must be 44.
    if (GetInt(bytes, 0) != kPlacementSize) return false;
    // The record's right and bottom are exclusive while QRect's are inclusive, so a left of 10 and
    // a right of 810 give a width of 800.
    const QRect normal(QPoint(GetInt(bytes, 7), GetInt(bytes, 8)), QPoint(GetInt(bytes, 9) - 1, GetInt(bytes, 10) - 1));
    // A hand-edited record must not make the window vanish or swallow the screen.
    if (normal.width() < 100 || normal.height() < 100 || normal.width() > 20000 || normal.height() > 20000) {
        return false;
    }
    placement->maximized = GetInt(bytes, 2) == kShowMaximized;
    placement->normal = normal;
    return true;
}

}  // namespace

// Creates the view, then the menus and actions, then the status bar; the window stays hidden until
// ShowWithStoredPlacement.
CMainFrame::CMainFrame(CQuillonApp* app) : app_(app) {
    setObjectName(QStringLiteral("CMainFrame"));
    view_ = new CQuillonView(this);
    setCentralWidget(view_);
    BuildMenus();
    SetDocumentTitle(QString());
    // The game's status line, kept out of the game's text: readable here
    // by a screen reader's status-bar command, and spoken by F9.
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusBar()->setAccessibleName(QStringLiteral("Строка состояния"));
    statusBar()->addWidget(statusLine_, 1);
    connect(view_, &CQuillonView::StatusLineChanged, statusLine_, &QLabel::setText);
    // The interpreter changes state without any menu being opened, so each view tick refreshes
    // which actions are enabled.
    connect(view_, &CQuillonView::Ticked, this, &CMainFrame::UpdateCommandStates);
    // Queued, so the exit command runs only after the view's own handler has returned.
    connect(view_, &CQuillonView::ExitRequested, this, [this] { RunCommand(ID_APP_EXIT); }, Qt::QueuedConnection);
    resize(800, 600);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetProcessExit(std::function<void(int)> exit) { ProcessExit() = std::move(exit); }

void CMainFrame::SetDocumentTitle(const QString& title) {
    // An empty title shows the program name alone.
    setWindowTitle(title.isEmpty() ? QStringLiteral("Quillon") : title + QStringLiteral(" - Quillon"));
}

// The first pass makes one QMenu per table entry and the second adds the commands in table order.
// A submenu goes into its parent only when its first command comes up, which places it at that
// point among the parent's items.
void CMainFrame::BuildMenus() {
    std::map<MenuPlace, QMenu*> menus;
    std::map<MenuPlace, MenuPlace> parents;
    for (const MenuEntry& menu : MenuBarTable()) {
        QMenu* made;
        if (menu.parent == MenuPlace::None) {
            made = menuBar()->addMenu(QString::fromUtf8(menu.caption));
        } else {
            // Placed in its parent when its first command comes up.
            made = new QMenu(QString::fromUtf8(menu.caption), this);
            parents[menu.place] = menu.parent;
        }
        // Refreshing on aboutToShow means a menu never opens with stale enabled states.
        connect(made, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        menus[menu.place] = made;
    }
    for (const CommandEntry& entry : CommandTable()) {
        if (entry.id == 0) {
            // A separator for a menu not in the menu table is dropped.
            if (menus.count(entry.menu)) menus[entry.menu]->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromUtf8(entry.caption), this);
        // The object name is the command number, so the action can be found by that number.
        action->setObjectName(QString::number(entry.id));
        action->setData(entry.id);
        action->setShortcuts(QList<QKeySequence>(entry.keys.begin(), entry.keys.end()));
        // WindowShortcut makes the keys work while focus is anywhere in this window, including the
        // view.
        action->setShortcutContext(Qt::WindowShortcut);
        // Queued: a command that opens a modal dialog must not run inside the
        // caller's event (an accessibility "press" would block until it closes).
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); }, Qt::QueuedConnection);
        if (entry.menu != MenuPlace::None && menus.count(entry.menu)) {
            auto parent = parents.find(entry.menu);
            if (parent != parents.end()) {
                // Erasing the entry makes sure the submenu is inserted only once.
                menus[parent->second]->addMenu(menus[entry.menu]);
                parents.erase(parent);
            }
            menus[entry.menu]->addAction(action);
        } else {
            // Keyboard-only commands are added to the window itself, so their shortcuts work with
            // no menu item.
            addAction(action);
        }
        actions_[id] = action;
    }
    // A menu without commands yet would only be a dead end for the player.
    for (auto& [place, menu] : menus) {
        // Only top-level menus can be removed here; a submenu that never got a command was never
        // attached anywhere.
        if (menu->isEmpty()) menuBar()->removeAction(menu->menuAction());
    }
    UpdateCommandStates();
}

// An unknown id is disabled, as is any game command while no game has been started in this run.
bool CMainFrame::IsCommandEnabled(int id) const {
    const CommandEntry* entry = FindCommand(id);
    if (!entry) return false;
    const CGameHistory& history = CGameHistory::Instance();
    switch (entry->enable) {
    case CommandEnable::Always: return true;
    case CommandEnable::GameStarted: return history.Running();
    case CommandEnable::GameInRuntime:
        // The acquire load pairs with the interpreter thread's write, so its flag is read without
        // a lock.
        return history.Running() && host_channel.interpreter_running.load(std::memory_order_acquire) != 0;
    }
    return false;
}

QAction* CMainFrame::CommandAction(int id) const {
    auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::UpdateCommandStates() {
    for (auto& [id, action] : actions_) action->setEnabled(IsCommandEnabled(id));
}

// Returns false without running anything when the id is unknown, has no handler, or is disabled;
// every menu item and key path comes through here.
bool CMainFrame::RunCommand(int id) {
    const CommandEntry* entry = FindCommand(id);
    if (!entry || !entry->handler || !IsCommandEnabled(id)) return false;
    entry->handler(*this);
    return true;
}

void CMainFrame::ShowWithStoredPlacement() {
    Placement placement;
    if (ReadPlacement(&placement)) {
        // A screen that is gone since the last run keeps the size only.
        if (!QGuiApplication::screenAt(placement.normal.center()) && QGuiApplication::primaryScreen()) {
            placement.normal.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        }
        setGeometry(placement.normal);
        if (placement.maximized) {
            showMaximized();
            return;
        }
    }
    show();
}

void CMainFrame::StorePlacement() {
    // normalGeometry keeps the restore size while the window is maximised or minimised.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    std::array<unsigned char, kPlacementSize> bytes{};
    PutInt(bytes, 0, kPlacementSize);
    PutInt(bytes, 1, 0);
    PutInt(bytes, 2, isMaximized() ? kShowMaximized : kShowNormal);
    // Fields 3 to 6 (the minimised and maximised positions) are written as -1.
    for (int i = 3; i <= 6; ++i) PutInt(bytes, i, -1);
    PutInt(bytes, 7, normal.left());
    PutInt(bytes, 8, normal.top());
    PutInt(bytes, 9, normal.right() + 1);
    PutInt(bytes, 10, normal.bottom() + 1);
    CIniFile ini = SettingsFile();
    ini.WriteInt(settings::kMainFrame, settings::kPlacementLength, kPlacementSize);
    ini.WriteStruct(settings::kMainFrame, settings::kPlacement, bytes.data(), bytes.size());
}

// ExitConfirmed skips the question when OnAppExit has already asked. Any answer but Yes, including
// Cancel, keeps the window open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    const CGameHistory& history = CGameHistory::Instance();
    if (!history.Saved() && !history.ExitConfirmed() &&
        ShellDialogs::Get().Ask(this, QStringLiteral("Вы уверены что хотите выйти без сохранения игры?"),
                                QStringLiteral("Файл не сохранен"), ShellDialogs::YesNoCancel,
                                ShellDialogs::No) != ShellDialogs::Yes) {
        event->ignore();
        return;
    }
    // The screen reader is unloaded and the placement stored before the exit, because nothing
    // after ProcessExit runs in a real process.
    CScreenReader::Instance().Unload();
    StorePlacement();
    event->accept();
    ProcessExit()(0);
}

void CMainFrame::OnAppExit() {
    CGameHistory& history = CGameHistory::Instance();
    if (!history.Saved()) {
        if (ShellDialogs::Get().Ask(this, QStringLiteral("Файл не сохранен. Всё равно выйти?"),
                                    QStringLiteral("Файл не сохранен"), ShellDialogs::YesNo,
                                    ShellDialogs::No) != ShellDialogs::Yes) {
            return;
        }
        // Recorded so that closeEvent does not ask a second time.
        history.ConfirmExit();
    }
    close();
}

void CMainFrame::OnResetSettings() {
    if (ShellDialogs::Get().Ask(this, QStringLiteral("Вы уверены что хотите сбросить все настойки интерфейса?"),
                                QStringLiteral("Подтверждение сброса настроек"), ShellDialogs::YesNoCancel,
                                ShellDialogs::No) != ShellDialogs::Yes) {
        return;
    }
    // Only the file is removed; the message asks for a restart, as the running window is left as
    // it is.
    QFile::remove(QString::fromLatin1(settings::kFileName));
    ShellDialogs::Get().Inform(this, QStringLiteral("Для полного сброса настроек, перезапустите программу"),
                               QStringLiteral("Завершение сброса"));
}

// Returns true when the caller may go ahead at once, and false when it must stop or has been
// deferred until a save completes.
bool CMainFrame::CheckUnsavedGame(int commandId) {
    // A game that is over (its thread has left the run-time) has nothing
    // left to save.
    if (CGameHistory::Instance().Saved() || !IsCommandEnabled(ID_SAVE_GAME)) return true;
    switch (ShellDialogs::Get().Ask(this, QStringLiteral("Сохранить текущую игру?"), QStringLiteral("Файл не сохранен"),
                                    ShellDialogs::YesNoCancel)) {
    case ShellDialogs::No:
        return true;
    case ShellDialogs::Yes:
        // Replacing the game now would stop the interpreter in the middle of
        // its save: the command comes back once the game has answered it.
        view_->SaveThen([this, commandId] { RunCommand(commandId); });
        return false;
    default:
        // Cancel, or closing the question, drops the command.
        return false;
    }
}

void CMainFrame::OnNewGameFile() {
    if (!CheckUnsavedGame(ID_NEW_GAME_FILE)) return;
    const QString path = ShellDialogs::Get().OpenFile(this, QDir::current().filePath(QStringLiteral("games")),
                                                      QStringLiteral("Tads game (*.gam)"));
    if (path.isEmpty()) return;
    // The interpreter is given an 8-bit path, so a path that the code page cannot hold is refused
    // here.
    if (!FitsCodePage(path)) {
        ShellDialogs::Get().Inform(this, kPathNotUsable, QStringLiteral("Quillon"));
        return;
    }
    app_->gameFile = path;
    app_->gameName = QFileInfo(path).fileName();
    app_->StartGame(app_->gameFile, app_->gameName);
}

void CMainFrame::OnNewGameLibrary() {
    if (!CheckUnsavedGame(ID_NEW_GAME_LIBRARY)) return;
    // The current file and name are passed in as the chooser's starting choice.
    QString file = app_->gameFile, name = app_->gameName;
    // An empty choice (no game selected, no last game) starts nothing and
    // keeps the running game's name for a later restart.
    if (!ShellDialogs::Get().ChooseGame(this, &file, &name) || file.isEmpty()) return;
    app_->gameFile = file;
    app_->gameName = name;
    app_->StartGame(file, name);
}

void CMainFrame::OnSettings() {
    CCPCBTESTDlg dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // ReturnToWindow runs whether or not the dialog was accepted; settings are reloaded only on
    // OK.
    ReturnToWindow(this);
    if (accepted) view_->ReloadSettings();
}

void CMainFrame::OnAbout() {
    CAboutDlg dialog(this, QStringLiteral("Текущий диктор: ") + CScreenReader::Instance().ScreenReaderName());
    dialog.exec();
    ReturnToWindow(this);
}

// The save is sent to the game as a typed command, so the interpreter runs its own save dialogue.
void CMainFrame::OnSaveGame() { view_->SendCommand(QStringLiteral("сохранить")); }

void CMainFrame::OnRestoreGame() { view_->SendCommand(QStringLiteral("загрузить")); }

void CMainFrame::OnRestartGame() {
    if (!CheckUnsavedGame(ID_RESTART_GAME)) return;
    // A restart reloads the stored file and name, so it depends on an earlier game start having
    // set them.
    app_->StartGame(app_->gameFile, app_->gameName);
}
