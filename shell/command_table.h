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
    ID_SETTINGS = 32798,
    ID_FIND = 32855,
    ID_FIND_NEXT = 32860,
    ID_HISTORY_RECORD_ON = 32865,
    ID_HISTORY_RECORD_OFF = 32864,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_HELP_BEGINNER = 32832,
    ID_HELP_COMMANDS = 32834,
    ID_HELP_HOW_TO_PLAY = 32836,
    ID_HELP_GUIDE_1 = 32839,
    ID_HELP_GUIDE_2 = 32841,
    ID_HELP_GUIDE_3 = 32843,
    ID_HELP_GUIDE_4 = 32845,
    ID_HELP_GUIDE_5 = 32847,
    ID_HELP_GUIDE_6 = 32849,
    ID_HELP_GUIDE_7 = 32851,
    ID_HELP_QUILLON = 32853,
    // Ours: the program's own speech and the game's status line.
    ID_SPEECH_REPEAT = 32880,
    ID_SPEECH_STOP = 32881,
    ID_SPEAK_STATUS_LINE = 32882,
    // Ours: keys (Enter, F5, Ctrl with the keypad's plus, minus and zero)
    // that the window takes and does nothing with, as it always has.
    ID_NO_ACTION = 32770,
};

enum class CommandEnable {
    Always,
    GameStarted,    // a game has been started in this run
    GameInRuntime,  // ... and the interpreter thread is inside the run-time
};

// Menus: the top-level ones in their order on the menu bar, then submenus.
enum class MenuPlace { None, File, View, Help, HelpGuide };

struct CommandEntry {
    int id;                      // 0 for a separator
    MenuPlace menu;              // None: keyboard only
    const char* caption;         // UTF-8, "&" marks the access key
    // The menu shows the first key beside the caption by itself; the
    // caption never carries it, or a screen reader reads the key twice.
    std::vector<QKeySequence> keys;
    void (*handler)(CMainFrame& frame);
    CommandEnable enable;
};

struct MenuEntry {
    MenuPlace place;
    const char* caption;
    // None for a menu of the menu bar; otherwise the menu that holds this
    // one, which shows it where its first command falls in the table.
    MenuPlace parent;
};

const std::vector<MenuEntry>& MenuBarTable();
const std::vector<CommandEntry>& CommandTable();
const CommandEntry* FindCommand(int id);
