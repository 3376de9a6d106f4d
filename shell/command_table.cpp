// Menus and keys of the main window, with the captions and command numbers
// the program has always had.
#include "command_table.h"

#include "main_frame.h"
#include "quillon_view.h"

namespace {

// Builds a Ctrl+key sequence; Ctrl(Qt::Key_N) is the Ctrl+N of the new-game entry.
QKeySequence Ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }
// Adds the keypad modifier, so Ctrl with keypad plus, minus or 0 is a different sequence from Ctrl
// with the main-keyboard keys.
QKeySequence CtrlKeypad(Qt::Key key) { return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key)); }

// Each help entry needs a plain function taking the frame and capturing nothing; the template
// turns the help number into such a function, so Help<132> calls ShowHelpText(132).
template <int number>
void Help(CMainFrame& frame) {
    frame.View()->ShowHelpText(number);
}

}  // namespace

// Each menu lists its place, its caption with & before the mnemonic letter, and the place it hangs
// from: the beginner's guide is a submenu of Help, and the top-level menus hang from None.
const std::vector<MenuEntry>& MenuBarTable() {
    static const std::vector<MenuEntry> menus = {
        {MenuPlace::File, "&Файл", MenuPlace::None},
        {MenuPlace::View, "&Просмотр", MenuPlace::None},
        {MenuPlace::Help, "&Справка", MenuPlace::None},
        {MenuPlace::HelpGuide, "&Руководство начинающего игрока", MenuPlace::Help},
    };
    // The vector is a function-local static, built on the first call, so the reference returned
    // here stays valid for the rest of the program.
    return menus;
}

// Each entry lists a command number, the menu it appears in, a caption, zero or more key
// sequences, an action on the main frame, and the condition under which it is enabled. Entries
// with number 0 have no caption, keys or action. Entries placed in None show in no menu and are
// reached only by their keys.
const std::vector<CommandEntry>& CommandTable() {
    using E = CommandEnable;
    using M = MenuPlace;
    // Built once on the first call, like the menu table; a lambda that captures nothing stands in
    // for a plain function, as Help does.
    static const std::vector<CommandEntry> table = {
        {ID_NEW_GAME_FILE, M::File, "Н&овая игра, выбрать файл", {Ctrl(Qt::Key_N)},
         [](CMainFrame& f) { f.OnNewGameFile(); }, E::Always},
        {ID_NEW_GAME_LIBRARY, M::File, "Новая игра из &библиотеки", {Ctrl(Qt::Key_L)},
         [](CMainFrame& f) { f.OnNewGameLibrary(); }, E::Always},
        {ID_RESTORE_GAME, M::File, "&Открыть сохранение", {Ctrl(Qt::Key_O)},
         [](CMainFrame& f) { f.OnRestoreGame(); }, E::GameInRuntime},
        {ID_SAVE_GAME, M::File, "Со&хранить игру", {Ctrl(Qt::Key_S)},
         [](CMainFrame& f) { f.OnSaveGame(); }, E::GameInRuntime},
        {ID_RESTART_GAME, M::File, "Начать игру &заново", {Ctrl(Qt::Key_R)},
         [](CMainFrame& f) { f.OnRestartGame(); }, E::GameStarted},
        {0, M::File, nullptr, {}, nullptr, E::Always},
        {ID_RESET_SETTINGS, M::File, "&Сбросить все настройки", {},
         [](CMainFrame& f) { f.OnResetSettings(); }, E::Always},
        {ID_APP_EXIT, M::File, "В&ыход", {}, [](CMainFrame& f) { f.OnAppExit(); }, E::Always},

        {ID_HISTORY_ALL, M::View, "Вся &история", {Ctrl(Qt::Key_H)},
         [](CMainFrame& f) { f.View()->OnHistoryAll(); }, E::Always},
        {ID_HISTORY_BACK, M::View, "&Назад по истории", {Ctrl(Qt::Key_Comma)},
         [](CMainFrame& f) { f.View()->OnHistoryBack(); }, E::Always},
        {ID_HISTORY_FORWARD, M::View, "&Вперед по истории", {Ctrl(Qt::Key_Period)},
         [](CMainFrame& f) { f.View()->OnHistoryForward(); }, E::Always},
        {ID_SETTINGS, M::View, "На&стройка", {Ctrl(Qt::Key_T)}, [](CMainFrame& f) { f.OnSettings(); },
         E::Always},
        {ID_FIND, M::View, "&Поиск", {Ctrl(Qt::Key_F)}, [](CMainFrame& f) { f.View()->OnFind(); },
         E::Always},
        {ID_FIND_NEXT, M::View, "Найти &далее", {QKeySequence(Qt::Key_F3)},
         [](CMainFrame& f) { f.View()->OnFindNext(); }, E::Always},
        // Plain function keys: screen readers leave them to the program.
        {0, M::View, nullptr, {}, nullptr, E::Always},
        {ID_SPEECH_REPEAT, M::View, "Повторить последний &текст", {QKeySequence(Qt::Key_F7)},
         [](CMainFrame& f) { f.View()->repeatLastText(); }, E::Always},
        {ID_SPEECH_STOP, M::View, "Остановить &речь", {QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_Escape)},
         [](CMainFrame& f) { f.View()->stopSpeech(); }, E::Always},
        {ID_SPEAK_STATUS_LINE, M::View, "Прочитать строку с&остояния", {QKeySequence(Qt::Key_F9)},
         [](CMainFrame& f) { f.View()->speakStatusLine(); }, E::Always},

        {ID_APP_ABOUT, M::Help, "&О проекте Quillon...", {}, [](CMainFrame& f) { f.OnAbout(); }, E::Always},
        {ID_HELP_BEGINNER, M::Help, "Справка для &начинающего игрока", {}, Help<132>, E::Always},
        {ID_HELP_COMMANDS, M::Help, "Список &команд", {}, Help<133>, E::Always},
        {ID_HELP_HOW_TO_PLAY, M::Help, "Как играть в &интерактивную литературу", {}, Help<135>, E::Always},
        {ID_HELP_GUIDE_1, M::HelpGuide, "&1 Общий анализ", {}, Help<136>, E::Always},
        {ID_HELP_GUIDE_2, M::HelpGuide, "&2 Перемещение в игровом пространстве", {}, Help<137>, E::Always},
        {ID_HELP_GUIDE_3, M::HelpGuide, "&3 Осмотр и анализ обстановки", {}, Help<138>, E::Always},
        {ID_HELP_GUIDE_4, M::HelpGuide, "&4 Работа с объектами", {}, Help<139>, E::Always},
        {ID_HELP_GUIDE_5, M::HelpGuide, "&5 Взаимодействие с другими персонажами", {}, Help<140>, E::Always},
        {ID_HELP_GUIDE_6, M::HelpGuide, "&6 Полезные практические приёмы", {}, Help<141>, E::Always},
        {ID_HELP_GUIDE_7, M::HelpGuide, "&7 Если что-то не идёт", {}, Help<142>, E::Always},
        {ID_HELP_QUILLON, M::Help, "Рас&ширенное руководство Quillon", {}, Help<143>, E::Always},

        {ID_HISTORY_RECORD_ON, M::None, "История продолжена", {Ctrl(Qt::Key_1)},
         [](CMainFrame& f) { f.View()->OnRecordOn(); }, E::Always},
        {ID_HISTORY_RECORD_OFF, M::None, "История остановлена", {Ctrl(Qt::Key_2)},
         [](CMainFrame& f) { f.View()->OnRecordOff(); }, E::Always},
        {ID_NEXT_PANE, M::None, "Следующее поле", {QKeySequence(Qt::Key_F6)},
         [](CMainFrame& f) { f.View()->OnNextPane(); }, E::Always},
        {ID_PREV_PANE, M::None, "Предыдущее поле", {QKeySequence(Qt::SHIFT | Qt::Key_F6)},
         [](CMainFrame& f) { f.View()->OnNextPane(); }, E::Always},
        {ID_EDIT_COPY, M::None, "Копировать", {Ctrl(Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
         [](CMainFrame& f) { f.View()->OnEditCopy(); }, E::Always},
        {ID_EDIT_PASTE, M::None, "Вставить", {Ctrl(Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
         [](CMainFrame& f) { f.View()->OnEditPaste(); }, E::Always},
        {ID_EDIT_CUT, M::None, "Вырезать", {QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
         [](CMainFrame& f) { f.View()->OnEditCut(); }, E::Always},
        {ID_EDIT_UNDO, M::None, "Отменить", {Ctrl(Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)},
         [](CMainFrame& f) { f.View()->OnEditUndo(); }, E::Always},
        {ID_NO_ACTION, M::None, "Ничего",
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_F5), CtrlKeypad(Qt::Key_Plus), CtrlKeypad(Qt::Key_Minus),
          CtrlKeypad(Qt::Key_0)},
         [](CMainFrame&) {}, E::Always},
    };
    // The same static vector comes back on every call, so entry pointers taken from it, such as
    // those FindCommand returns, never dangle.
    return table;
}

// Scans the command table in order, so when numbers repeat, the first entry with that number wins;
// the lookup is linear in the table's length.
const CommandEntry* FindCommand(int id) {
    for (const CommandEntry& entry : CommandTable()) {
        // Number 0 never matches, so FindCommand(0) finds none of the entries that have number 0
        // and no action.
        if (entry.id == id && id != 0) return &entry;
    }
    // A number that no entry has gives null, and callers must check for it before they use the
    // entry.
    return nullptr;
}
