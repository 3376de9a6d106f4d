// Menus and keys of the main window. The help menu's items, the settings
// dialog and the about box join this table when they exist.
#include "command_table.h"

#include "main_frame.h"
#include "quillon_view.h"

namespace {

QKeySequence Ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

}  // namespace

const std::vector<MenuEntry>& MenuBarTable() {
    static const std::vector<MenuEntry> menus = {
        {MenuPlace::File, "&Файл"},
        {MenuPlace::View, "&Просмотр"},
        {MenuPlace::Help, "&Справка"},
    };
    return menus;
}

const std::vector<CommandEntry>& CommandTable() {
    using E = CommandEnable;
    using M = MenuPlace;
    static const std::vector<CommandEntry> table = {
        {ID_NEW_GAME_FILE, M::File, "Н&овая игра, выбрать файл", "Ctrl+N", {Ctrl(Qt::Key_N)},
         [](CMainFrame& f) { f.OnNewGameFile(); }, E::Always},
        {ID_NEW_GAME_LIBRARY, M::File, "Новая игра из &библиотеки", "Ctrl+L", {Ctrl(Qt::Key_L)},
         [](CMainFrame& f) { f.OnNewGameLibrary(); }, E::Always},
        {ID_RESTORE_GAME, M::File, "&Открыть сохранение", "Ctrl+O", {Ctrl(Qt::Key_O)},
         [](CMainFrame& f) { f.OnRestoreGame(); }, E::GameInRuntime},
        {ID_SAVE_GAME, M::File, "Со&хранить игру", "Ctrl+S", {Ctrl(Qt::Key_S)},
         [](CMainFrame& f) { f.OnSaveGame(); }, E::GameInRuntime},
        {ID_RESTART_GAME, M::File, "Начать игру &заново", "Ctrl+R", {Ctrl(Qt::Key_R)},
         [](CMainFrame& f) { f.OnRestartGame(); }, E::GameStarted},
        {0, M::File, nullptr, nullptr, {}, nullptr, E::Always},
        {ID_RESET_SETTINGS, M::File, "&Сбросить все настройки", nullptr, {},
         [](CMainFrame& f) { f.OnResetSettings(); }, E::Always},
        {ID_APP_EXIT, M::File, "В&ыход", nullptr, {}, [](CMainFrame& f) { f.OnAppExit(); }, E::Always},

        {ID_HISTORY_ALL, M::View, "Вся &история", "Ctrl+H", {Ctrl(Qt::Key_H)},
         [](CMainFrame& f) { f.View()->OnHistoryAll(); }, E::Always},
        {ID_HISTORY_BACK, M::View, "&Назад по истории", "CTRL+,", {Ctrl(Qt::Key_Comma)},
         [](CMainFrame& f) { f.View()->OnHistoryBack(); }, E::Always},
        {ID_HISTORY_FORWARD, M::View, "&Вперед по истории", "CTRL+.", {Ctrl(Qt::Key_Period)},
         [](CMainFrame& f) { f.View()->OnHistoryForward(); }, E::Always},
        {ID_FIND, M::View, "&Поиск", "CTRL+F", {Ctrl(Qt::Key_F)}, [](CMainFrame& f) { f.View()->OnFind(); },
         E::Always},
        {ID_FIND_NEXT, M::View, "Найти &далее", "F3", {QKeySequence(Qt::Key_F3)},
         [](CMainFrame& f) { f.View()->OnFindNext(); }, E::Always},

        {ID_HISTORY_RECORD_ON, M::None, "История продолжена", nullptr, {Ctrl(Qt::Key_1)},
         [](CMainFrame& f) { f.View()->OnRecordOn(); }, E::Always},
        {ID_HISTORY_RECORD_OFF, M::None, "История остановлена", nullptr, {Ctrl(Qt::Key_2)},
         [](CMainFrame& f) { f.View()->OnRecordOff(); }, E::Always},
        {ID_NEXT_PANE, M::None, "Следующее поле", nullptr, {QKeySequence(Qt::Key_F6)},
         [](CMainFrame& f) { f.View()->OnNextPane(); }, E::Always},
        {ID_PREV_PANE, M::None, "Предыдущее поле", nullptr, {QKeySequence(Qt::SHIFT | Qt::Key_F6)},
         [](CMainFrame& f) { f.View()->OnNextPane(); }, E::Always},
    };
    return table;
}

const CommandEntry* FindCommand(int id) {
    for (const CommandEntry& entry : CommandTable()) {
        if (entry.id == id && id != 0) return &entry;
    }
    return nullptr;
}
