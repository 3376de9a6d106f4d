// The one table of the main window's commands: number, menu place, caption,
// keys, handler and enabling rule. The menu bar, the keyboard shortcuts and
// the tests all read it, so a command exists in exactly one place.
#pragma once

#include <QKeySequence>

#include <vector>

class CMainFrame;

// Command numbers, as the program has always numbered them.
enum CommandId : int {
    ID_NEW_GAME_FILE = 32788,
    ID_NEW_GAME_LIBRARY = 32790,
    ID_RESTORE_GAME = 57601,
    ID_SAVE_GAME = 32772,
    ID_RESTART_GAME = 32794,
    ID_RESET_SETTINGS = 32800,
    ID_APP_EXIT = 57665,
    ID_HISTORY_ALL = 32822,
    ID_HISTORY_BACK = 32825,
    ID_HISTORY_FORWARD = 32826,
    ID_FIND = 32855,
    ID_FIND_NEXT = 32860,
    ID_HISTORY_RECORD_ON = 32865,
    ID_HISTORY_RECORD_OFF = 32864,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

enum class CommandEnable {
    Always,
    GameStarted,    // a game has been started in this run
    GameInRuntime,  // ... and the interpreter thread is inside the run-time
};

// Top-level menus in their order on the menu bar.
enum class MenuPlace { None, File, View, Help };

struct CommandEntry {
    int id;                      // 0 for a separator
    MenuPlace menu;              // None: keyboard only
    const char* caption;         // UTF-8, "&" marks the access key
    const char* keyText;         // shown after the tab in the menu; may be null
    std::vector<QKeySequence> keys;
    void (*handler)(CMainFrame& frame);
    CommandEnable enable;
};

struct MenuEntry {
    MenuPlace place;
    const char* caption;
};

const std::vector<MenuEntry>& MenuBarTable();
const std::vector<CommandEntry>& CommandTable();
const CommandEntry* FindCommand(int id);
