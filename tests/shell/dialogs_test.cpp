// The shell's dialogs and menus as the player meets them: the game library,
// the settings dialog, the menu bar with its keys, the help texts and the
// about box.
#include "view_fixture.h"

#include "about_dialog.h"
#include "command_table.h"
#include "game_library.h"
#include "help_texts.h"
#include "named_colours.h"
#include "platform/codepage.h"
#include "quillon_app.h"
#include "select_new_game_dialog.h"
#include "settings_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <functional>

namespace {

// Runs `act` on the next modal window once it is up; the caller then blocks
// in the code that opened it.
void WhenModal(std::function<void(QWidget*)> act) {
    // The timer has no parent and polls every 10 ms. It runs inside whatever event loop the caller
    // blocks in, so it keeps firing until some modal widget exists.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopping before act runs matters because act may open or close modals itself, for
        // example through a nested WhenModal. A timer still running would fire on the next modal
        // and run act a second time. deleteLater defers destruction because the timer is still
        // inside its own timeout signal.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Looks a child up by an objectName equal to the decimal id. A miss is recorded as a test failure
// that names the id, and the null pointer is still returned to the caller.
template <typename T>
T* Child(QWidget* parent, int id) {
    T* child = parent->findChild<T*>(QString::number(id));
    EXPECT_NE(child, nullptr) << id;
    return child;
}

// In the settings dialog, the button named 1 accepts and the one named 2 rejects, as the tests
// below check through the dialog's result.
void Click(QWidget* dialog, int id) { Child<QPushButton>(dialog, id)->click(); }

class DialogsTest : public ViewTest {
protected:
    // Relative paths such as "games" for ListGameLibrary, and the "games/..." paths kept in
    // settings, resolve against home_ only after this call. The listings below show zz.gam, which
    // no test here writes, so the games folder and that file come with home_.
    void InHome() { QDir::setCurrent(home_.path()); }
    // ASSERT_TRUE in a void helper returns only from the helper, so a failed open stops the write
    // but not the calling test.
    void WriteGamesFile(const QString& name, const QByteArray& bytes) {
        QFile file(home_.filePath("games/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing settings file reads as an empty array, so a byte comparison also covers the case
    // where no file was ever written.
    QByteArray SettingsBytes() {
        QFile file(home_.filePath("settings.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The list holds a.gam under the name given in info.ini and zz.gam under its bare file name. The
// first row starts selected, and its description comes from game_desc.
TEST_F(DialogsTest, library_shows_names_and_descriptions_and_returns_the_choice) {
    InHome();
    WriteGamesFile("a.gam", {});
    WriteGamesFile("info.ini", "[a.gam]\r\ngame_name=Alpha\r\ngame_desc=Desc A\r\n");
    QString file = "old", name = "old";
    bool continued = true;
    // The dialog writes back through the three pointers only when Choose or Continue is pressed.
    // The same dialog object is clicked several times in turn below.
    CSelectNewGameDialog dialog(nullptr, ListGameLibrary("games"), &file, &name, &continued);
    QListWidget* list = dialog.GameList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Alpha");
    EXPECT_EQ(list->item(1)->text(), "zz.gam");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dialog.Description()->toPlainText(), "Desc A");
    // Changing the row updates the description. zz.gam has no info.ini entry, so the fallback text
    // is shown.
    list->setCurrentRow(1);
    EXPECT_EQ(dialog.Description()->toPlainText(), QStringLiteral("Нет данных"));

    // Cancel leaves the caller's texts alone.
    dialog.reject();
    EXPECT_EQ(file, "old");
    EXPECT_EQ(name, "old");

    // Choose gives the absolute path under home_ as the file and the list text as the name, and
    // clears the continue flag.
    dialog.ChooseButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(file, QDir(home_.path()).filePath("games/zz.gam"));
    EXPECT_EQ(name, "zz.gam");
    EXPECT_FALSE(continued);

    // The last game is the one settings.ini remembers, path as stored.
    CIniFile ini = SettingsFile();
    WriteLastGame(ini, "games/zz.gam", QStringLiteral("Зеркало"));
    // Continue overwrites the texts that Choose set a moment ago. It returns the stored path
    // verbatim, still relative, together with the stored name.
    dialog.ContinueButton()->click();
    EXPECT_EQ(file, "games/zz.gam");
    EXPECT_EQ(name, QStringLiteral("Зеркало"));
    EXPECT_TRUE(continued);
}

// No info.ini is written here, so zz.gam is the only row. Enter therefore accepts it as row 0.
TEST_F(DialogsTest, library_answers_enter_and_escape_from_its_list) {
    InHome();
    QString file, name;
    bool continued = false;
    {
        CSelectNewGameDialog dialog(nullptr, ListGameLibrary("games"), &file, &name, &continued);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Showing and activating a window is asynchronous, so the keys are sent only once the list
        // really has the focus. Otherwise they could miss the dialog.
        ASSERT_TRUE(WaitUntil([&] { return dialog.GameList()->hasFocus(); }));
        QTest::keyClick(dialog.GameList(), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(file.isEmpty());
    }
    CSelectNewGameDialog dialog(nullptr, ListGameLibrary("games"), &file, &name, &continued);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(WaitUntil([&] { return dialog.GameList()->hasFocus(); }));
    QTest::keyClick(dialog.GameList(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, "zz.gam");
}

// With an empty listing and no last game in settings.ini, both buttons clear the caller's texts
// instead of leaving "old" in place.
TEST_F(DialogsTest, library_without_games_or_last_game_returns_empty_texts) {
    InHome();
    QString file = "old", name = "old";
    bool continued = false;
    CSelectNewGameDialog dialog(nullptr, GameLibraryListing{}, &file, &name, &continued);
    EXPECT_EQ(dialog.GameList()->count(), 0);
    EXPECT_TRUE(dialog.Description()->toPlainText().isEmpty());
    dialog.ChooseButton()->click();
    EXPECT_TRUE(file.isEmpty() && name.isEmpty());
    // The file text is reset here, so the next check shows that Continue clears it on its own.
    file = "old";
    dialog.ContinueButton()->click();
    EXPECT_TRUE(file.isEmpty());
}

// The sizes are checked at two shapes, one wide and short and one narrow and tall. In both, the
// list starts below the label, at no less than 20 pixels. The description starts directly under
// the list, matches the list's height within a pixel, and ends above the buttons.
TEST_F(DialogsTest, library_splits_its_height_between_list_and_description) {
    InHome();
    QString file, name;
    bool continued = false;
    CSelectNewGameDialog dialog(nullptr, ListGameLibrary("games"), &file, &name, &continued);
    for (const QSize size : {QSize(600, 500), QSize(400, 800)}) {
        dialog.resize(size);
        dialog.show();
        // processEvents lets the layout run after resize and show, before the geometry is read.
        QCoreApplication::processEvents();
        const QRect list = dialog.GameList()->geometry();
        const QRect description = dialog.Description()->geometry();
        EXPECT_EQ(list.top(), qMax(20, dialog.findChild<QLabel*>()->sizeHint().height()));
        EXPECT_EQ(description.top(), list.bottom() + 1);
        EXPECT_NEAR(description.height(), list.height(), 1);
        EXPECT_LT(description.bottom(), dialog.ChooseButton()->geometry().top());
    }
    // A large font makes the label taller than 20 pixels: the list moves down
    // rather than covering it.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(35);
    QApplication::setFont(large);
    CSelectNewGameDialog large_dialog(nullptr, ListGameLibrary("games"), &file, &name, &continued);
    large_dialog.resize(600, 500);
    large_dialog.show();
    QCoreApplication::processEvents();
    // The font is restored only after layout has run with the large font. This also keeps the
    // large font from leaking into later tests.
    QApplication::setFont(before);
    const QLabel* label = large_dialog.findChild<QLabel*>();
    EXPECT_GT(label->sizeHint().height(), 20);
    EXPECT_GE(label->geometry().height(), label->sizeHint().height());
    EXPECT_EQ(large_dialog.GameList()->geometry().top(), label->geometry().bottom() + 1);
}

// A broken info.ini raises a message box that names the file. The library still opens afterwards
// and falls back to file names, so zz.gam becomes the name.
TEST_F(DialogsTest, broken_info_ini_is_reported_before_the_library_opens) {
    InHome();
    WriteGamesFile("info.ini", QByteArray("\xEF\xBB\xBF[zz.gam]\r\ngame_name=\xC0\r\n"));
    QString reported;
    WhenModal([&](QWidget* box) {
        // The qobject_cast guard leaves the text empty when the first modal is not a message box.
        // The contains check then fails and prints what was reported.
        reported = qobject_cast<QMessageBox*>(box) ? static_cast<QMessageBox*>(box)->text() : QString();
        // This second WhenModal is armed before the box closes, so it catches the library dialog
        // that opens next. It accepts that dialog through its control named 1.
        WhenModal([](QWidget* dialog) { Click(dialog, 1); });
        box->close();
    });
    WidgetDialogs widgets;
    QString file, name;
    ASSERT_TRUE(widgets.ChooseGame(nullptr, &file, &name));
    EXPECT_TRUE(reported.contains("games/info.ini")) << reported.toStdString();
    EXPECT_EQ(file, QDir(home_.path()).filePath("games/zz.gam"));
    EXPECT_EQ(name, "zz.gam");
}

TEST_F(DialogsTest, library_choice_without_a_game_keeps_the_running_one) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    // With this flag the library in the test's dialogs ends with no game chosen. The running game
    // must then stay, and no second start may happen.
    dialogs_.libraryEndsEmpty = true;
    ASSERT_TRUE(Frame()->RunCommand(ID_NEW_GAME_LIBRARY));
    EXPECT_EQ(dialogs_.libraryCalls, 1);
    EXPECT_EQ(interpreter_->starts.size(), 1u);
    // Restart still starts the game that was running before the library was opened.
    ASSERT_TRUE(Frame()->RunCommand(ID_RESTART_GAME));
    ASSERT_EQ(interpreter_->starts.size(), 2u);
    EXPECT_EQ(interpreter_->starts[1].first, QByteArray("games/zz.gam"));
}

// Defaults are shown with no settings file present. Each list must also be reachable by a screen
// reader, both through a label buddy and through an accessible name.
TEST_F(DialogsTest, settings_dialog_opens_with_defaults_and_ok_writes_every_key) {
    InHome();
    CCPCBTESTDlg dialog;
    const struct {
        int id;
        QString text;
    } lists[] = {
        {CCPCBTESTDlg::kFontSizeList, "20"},
        {CCPCBTESTDlg::kOutBackList, "Standard back"},
        {CCPCBTESTDlg::kInBackList, "White"},
        {CCPCBTESTDlg::kOutFontList, "Black"},
        {CCPCBTESTDlg::kInFontList, "Black"},
    };
    for (const auto& list : lists) {
        QComboBox* combo = Child<QComboBox>(&dialog, list.id);
        EXPECT_EQ(combo->currentText(), list.text) << list.id;
        // Each list has a label naming it for the screen reader.
        bool labelled = false;
        for (QLabel* label : dialog.findChildren<QLabel*>()) labelled |= label->buddy() == combo;
        EXPECT_TRUE(labelled) << list.id;
        EXPECT_FALSE(combo->accessibleName().isEmpty()) << list.id;
    }
    // The size list holds 27 entries, and each colour list holds one entry per named colour.
    EXPECT_EQ(Child<QComboBox>(&dialog, CCPCBTESTDlg::kFontSizeList)->count(), 27);
    EXPECT_EQ(Child<QComboBox>(&dialog, CCPCBTESTDlg::kOutFontList)->count(), kNamedColourCount);
    EXPECT_TRUE(Child<QCheckBox>(&dialog, CCPCBTESTDlg::kAutosayCheck)->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&dialog, CCPCBTESTDlg::kFocusToOutputCheck)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, CCPCBTESTDlg::kAutoLogCheck)->isChecked());

    // The samples refresh as soon as a control changes, without pressing OK.
    Child<QComboBox>(&dialog, CCPCBTESTDlg::kFontSizeList)->setCurrentText("35");
    Child<QComboBox>(&dialog, CCPCBTESTDlg::kOutFontList)->setCurrentText("Navy");
    Child<QCheckBox>(&dialog, CCPCBTESTDlg::kAutoLogCheck)->setChecked(false);
    // The samples follow at once.
    EXPECT_EQ(dialog.OutputSample()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    // The output background keeps its default "Standard back", which is (240, 240, 240).
    EXPECT_EQ(dialog.OutputSample()->palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(dialog.InputSample()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(dialog.OutputSample()->font().pixelSize(), 35);

    Click(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const CIniFile ini = SettingsFile();
    // Colours are stored as integers with red in the low byte and blue in the high byte. Navy (0,
    // 0, 128) becomes 128 × 65536 = 8388608, (240, 240, 240) becomes 0xF0F0F0 = 15790320, and
    // white becomes 16777215. Check boxes are stored as 0 or 1.
    const struct {
        const char* key;
        int value;
    } written[] = {
        {"fontHeight", 35},       {"m_cbOutFont", 95},      {"OutFontCol", 8388608}, {"m_cbOutBack", 128},
        {"OutBackCol", 15790320}, {"m_cbInBack", 137},      {"InBackCol", 16777215}, {"m_cbInFont", 7},
        {"InFontCol", 0},         {"m_CheckAutosay", 1},    {"m_CheckSetFocusToOut", 0}, {"mCheckAutoLog", 0},
    };
    // The fallback of -99 makes a key that OK did not write fail the check.
    for (const auto& key : written) EXPECT_EQ(ini.GetInt("main", key.key, -99), key.value) << key.key;
}

TEST_F(DialogsTest, settings_dialog_cancel_writes_nothing) {
    InHome();
    CIniFile ini = SettingsFile();
    ini.WriteInt("main", "fontHeight", 50);  // out of range: shown as 35
    // The bytes are taken after the out-of-range write, so Cancel must not even rewrite 50 as 35.
    const QByteArray before = SettingsBytes();
    CCPCBTESTDlg dialog;
    EXPECT_EQ(Child<QComboBox>(&dialog, CCPCBTESTDlg::kFontSizeList)->currentText(), "35");
    Child<QComboBox>(&dialog, CCPCBTESTDlg::kInBackList)->setCurrentIndex(3);
    Child<QCheckBox>(&dialog, CCPCBTESTDlg::kAutosayCheck)->setChecked(false);
    Click(&dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(SettingsBytes(), before);
}

// Each WhenModal is armed before the command runs, because RunCommand blocks inside the dialog's
// event loop until it closes.
TEST_F(DialogsTest, settings_from_the_menu_change_the_view_at_once) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    WhenModal([](QWidget* dialog) {
        Child<QComboBox>(dialog, CCPCBTESTDlg::kFontSizeList)->setCurrentText("35");
        Child<QComboBox>(dialog, CCPCBTESTDlg::kOutFontList)->setCurrentText("Navy");
        Click(dialog, 1);
    });
    ASSERT_TRUE(Frame()->RunCommand(ID_SETTINGS));
    // OK applies the size and the colour to the live output field at once.
    EXPECT_EQ(View()->OutputField()->font().pixelSize(), 35);
    EXPECT_EQ(View()->OutputField()->palette().color(QPalette::Text), QColor(0, 0, 128));
    // The size reaches the menus, the dialogs and the library too.
    EXPECT_EQ(Frame()->menuBar()->font().pixelSize(), 35);
    EXPECT_EQ(Frame()->menuBar()->actions().constFirst()->menu()->font().pixelSize(), 35);
    // ChooseGame and Ask both block until their WhenModal closes them. The fonts are captured
    // while the windows are up.
    int libraryFont = 0, questionFont = 0;
    WhenModal([&](QWidget* dialog) {
        libraryFont = Child<QListWidget>(dialog, CSelectNewGameDialog::kGameList)->font().pixelSize();
        dialog->close();
    });
    QString file, name;
    WidgetDialogs().ChooseGame(Frame(), &file, &name);
    WhenModal([&](QWidget* box) {
        questionFont = box->findChild<QLabel*>("qt_msgbox_label")->font().pixelSize();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    WidgetDialogs().Ask(Frame(), "?", "?", ShellDialogs::YesNo);
    EXPECT_EQ(libraryFont, 35);
    EXPECT_EQ(questionFont, 35);

    // Cancel discards the choice of 12, so the view keeps the size of 35 set earlier.
    WhenModal([](QWidget* dialog) {
        Child<QComboBox>(dialog, CCPCBTESTDlg::kFontSizeList)->setCurrentText("12");
        Click(dialog, 2);
    });
    ASSERT_TRUE(Frame()->RunCommand(ID_SETTINGS));
    EXPECT_EQ(View()->OutputField()->font().pixelSize(), 35);
}

// Return presses each box's default button. The first three default to No: the shell must not exit
// (exitCode_ stays -1), and the settings must not be reset (settings.ini still exists). The
// library question defaults to Yes, so the game gets saved.
TEST_F(DialogsTest, enter_in_the_questions_that_lose_the_game_or_the_settings_answers_no) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Play("A");
    ShellDialogs::Install(nullptr);  // the real message boxes
    QStringList defaults;
    const std::function<void()> commands[] = {
        [&] { Frame()->RunCommand(ID_APP_EXIT); },
        [&] { Frame()->close(); },
        [&] { Frame()->RunCommand(ID_RESET_SETTINGS); },
        // Yes is the safe answer here: it saves.
        [&] { Frame()->RunCommand(ID_NEW_GAME_LIBRARY); },
    };
    for (const auto& command : commands) {
        // Each box is recorded as its text and the caption of its default button, joined by "|".
        // An empty caption means the box has no default.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            defaults << box->text() + "|" + (box->defaultButton() ? box->defaultButton()->text() : QString());
            QTest::keyClick(box, Qt::Key_Return);
        });
        command();
    }
    EXPECT_EQ(defaults, (QStringList{
                            QStringLiteral("Файл не сохранен. Всё равно выйти?|&Нет"),
                            QStringLiteral("Вы уверены что хотите выйти без сохранения игры?|&Нет"),
                            QStringLiteral("Вы уверены что хотите сбросить все настойки интерфейса?|&Нет"),
                            QStringLiteral("Сохранить текущую игру?|&Да"),
                        }));
    EXPECT_EQ(exitCode_, -1);
    EXPECT_TRUE(QFile::exists(home_.filePath("settings.ini")));
    // "A" was the first line sent to the game. Answering Yes to the save question sends the save
    // command in the game's code page as the second line.
    ASSERT_TRUE(WaitUntil([&] { return interpreter_->Lines().size() == 2; }));
    EXPECT_EQ(interpreter_->Lines()[1], ToCodePage(QStringLiteral("сохранить")).toStdString());
}

// "menu > submenu|caption|key shown|command number" for every menu item. The
// menu shows the shortcut itself: an item's text is its caption alone.
void ListMenu(QMenu* menu, const QString& path, QStringList* rows) {
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            ListMenu(action->menu(), path + " > " + action->text(), rows);
        } else if (action->isSeparator()) {
            rows->append(path + "|-");
        } else {
            rows->append(QStringLiteral("%1|%2|%3|%4").arg(path, action->text(), action->shortcut().toString(),
                                                           action->data().toString()));
        }
    }
}

// The whole menu bar is compared in order: captions with their accelerators, the shortcut shown on
// each item, and the command number kept in the action's data.
TEST_F(DialogsTest, menu_bar_holds_every_command_with_caption_keys_and_number) {
    Start();
    QStringList rows;
    for (QAction* top : Frame()->menuBar()->actions()) ListMenu(top->menu(), top->text(), &rows);
    const QStringList expected = {
        "&Файл|Н&овая игра, выбрать файл|Ctrl+N|32788",
        "&Файл|Новая игра из &библиотеки|Ctrl+L|32790",
        "&Файл|&Открыть сохранение|Ctrl+O|57601",
        "&Файл|Со&хранить игру|Ctrl+S|32772",
        "&Файл|Начать игру &заново|Ctrl+R|32794",
        "&Файл|-",
        "&Файл|&Сбросить все настройки||32800",
        "&Файл|В&ыход||57665",
        "&Просмотр|Вся &история|Ctrl+H|32822",
        "&Просмотр|&Назад по истории|Ctrl+,|32825",
        "&Просмотр|&Вперед по истории|Ctrl+.|32826",
        "&Просмотр|На&стройка|Ctrl+T|32798",
        "&Просмотр|&Поиск|Ctrl+F|32855",
        "&Просмотр|Найти &далее|F3|32860",
        "&Просмотр|-",
        "&Просмотр|Повторить последний &текст|F7|32880",
        "&Просмотр|Остановить &речь|F8|32881",
        "&Просмотр|Прочитать строку с&остояния|F9|32882",
        "&Справка|&О проекте Quillon...||57664",
        "&Справка|Справка для &начинающего игрока||32832",
        "&Справка|Список &команд||32834",
        "&Справка|Как играть в &интерактивную литературу||32836",
        "&Справка > &Руководство начинающего игрока|&1 Общий анализ||32839",
        "&Справка > &Руководство начинающего игрока|&2 Перемещение в игровом пространстве||32841",
        "&Справка > &Руководство начинающего игрока|&3 Осмотр и анализ обстановки||32843",
        "&Справка > &Руководство начинающего игрока|&4 Работа с объектами||32845",
        "&Справка > &Руководство начинающего игрока|&5 Взаимодействие с другими персонажами||32847",
        "&Справка > &Руководство начинающего игрока|&6 Полезные практические приёмы||32849",
        "&Справка > &Руководство начинающего игрока|&7 Если что-то не идёт||32851",
        "&Справка|Рас&ширенное руководство Quillon||32853",
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(DialogsTest, every_key_reaches_its_command_and_game_commands_wait_for_a_game) {
    Start({});  // the library is cancelled: no game
    const struct {
        int id;
        std::vector<QKeySequence> keys;
    } bindings[] = {
        {ID_NEW_GAME_FILE, {QKeySequence("Ctrl+N")}},
        {ID_NEW_GAME_LIBRARY, {QKeySequence("Ctrl+L")}},
        {ID_RESTORE_GAME, {QKeySequence("Ctrl+O")}},
        {ID_SAVE_GAME, {QKeySequence("Ctrl+S")}},
        {ID_RESTART_GAME, {QKeySequence("Ctrl+R")}},
        {ID_HISTORY_ALL, {QKeySequence("Ctrl+H")}},
        {ID_HISTORY_BACK, {QKeySequence("Ctrl+,")}},
        {ID_HISTORY_FORWARD, {QKeySequence("Ctrl+.")}},
        {ID_SETTINGS, {QKeySequence("Ctrl+T")}},
        {ID_FIND, {QKeySequence("Ctrl+F")}},
        {ID_FIND_NEXT, {QKeySequence("F3")}},
        {ID_HISTORY_RECORD_ON, {QKeySequence("Ctrl+1")}},
        {ID_HISTORY_RECORD_OFF, {QKeySequence("Ctrl+2")}},
        {ID_EDIT_COPY, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {ID_EDIT_PASTE, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
        {ID_EDIT_CUT, {QKeySequence("Shift+Del")}},
        {ID_EDIT_UNDO, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {ID_SPEECH_REPEAT, {QKeySequence("F7")}},
        {ID_SPEECH_STOP, {QKeySequence("F8"), QKeySequence("Esc")}},
        {ID_SPEAK_STATUS_LINE, {QKeySequence("F9")}},
        {ID_NEXT_PANE, {QKeySequence("F6")}},
        {ID_PREV_PANE, {QKeySequence("Shift+F6")}},
        {ID_NO_ACTION,
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_F5),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))}},
    };
    // Every listed command has an action carrying exactly these shortcuts in this order. The first
    // key is the one the menu shows.
    for (const auto& binding : bindings) {
        QAction* action = Frame()->CommandAction(binding.id);
        ASSERT_NE(action, nullptr) << binding.id;
        EXPECT_EQ(action->shortcuts(), QList<QKeySequence>(binding.keys.begin(), binding.keys.end())) << binding.id;
    }
    // One key, one command.
    QStringList keys;
    // No key text appears twice in the whole command table, so each key runs a single command.
    for (const CommandEntry& entry : CommandTable()) {
        for (const QKeySequence& key : entry.keys) {
            EXPECT_FALSE(keys.contains(key.toString())) << key.toString().toStdString();
            keys << key.toString();
        }
    }
    // With no game loaded, only restore, save and restart are off. The frame's enabled check and
    // the QAction state must agree for every command.
    for (const CommandEntry& entry : CommandTable()) {
        if (entry.id == 0) continue;
        const bool needsGame = entry.id == ID_RESTORE_GAME || entry.id == ID_SAVE_GAME || entry.id == ID_RESTART_GAME;
        EXPECT_EQ(Frame()->IsCommandEnabled(entry.id), !needsGame) << entry.id;
        EXPECT_EQ(Frame()->CommandAction(entry.id)->isEnabled(), !needsGame) << entry.id;
    }
}

// Of the three files, the filter hides 0.txt. The dialog should preselect a.sav, the first of the
// saves by name, and Enter then opens it.
TEST_F(DialogsTest, restore_dialog_opens_on_the_first_saved_game_and_enter_opens_it) {
    const QString saves = home_.filePath("saves");
    QDir().mkpath(saves);
    // Each temporary QFile creates an empty file on open and closes it again when destroyed.
    for (const char* name : {"b.sav", "a.sav", "0.txt"}) QFile(QDir(saves).filePath(name)).open(QIODevice::WriteOnly);
    QStringList selected;
    // Keys go where a player's would: to the widget that has the focus.
    QTimer::singleShot(200, [&] {
        // The 200 ms delay lets OpenFile's modal loop start first. The selection is read before
        // Enter is sent.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        selected = dialog->selectedFiles();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Return);
    });
    // A dialog that ignored Enter must not hang the test.
    QTimer::singleShot(5000, [] {
        // Rejecting makes OpenFile return, so the test fails on its checks rather than waiting
        // forever.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    WidgetDialogs dialogs;
    const QString chosen = dialogs.OpenFile(nullptr, saves, QStringLiteral("Tads save (*.sav)"));
    EXPECT_EQ(selected, QStringList{QDir(saves).filePath("a.sav")});
    EXPECT_EQ(chosen, QDir(saves).filePath("a.sav"));
}

TEST_F(DialogsTest, keyboard_copy_works_in_the_output_field) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    View()->OutputField()->setFocus();
    View()->OutputField()->selectAll();
    QApplication::clipboard()->clear();
    // The window's key runs the copy command (queued, like every command).
    QTest::keyClick(View()->OutputField(), Qt::Key_Insert, Qt::ControlModifier);
    // The copy command is queued, so one processEvents pass is needed before the clipboard holds
    // the text.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Добро пожаловать\n"));
}

TEST_F(DialogsTest, help_texts_replace_the_output_unrecorded_and_are_spoken) {
    Start();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("Добро пожаловать\n")));
    Play("look");
    // The history is captured before any help text is shown, so it can be compared afterwards to
    // show that help adds nothing to it.
    const QString history = CGameHistory::Instance().HistoryText();
    // A help file in the program's folder comes first.
    QDir(home_.path()).mkpath("help");
    QFile fixture(home_.filePath("help/136.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::WriteOnly));
    // The write uses an explicit length of 15 bytes. The NUL and "tail" are therefore written to
    // the file, and reading must stop at the NUL.
    fixture.write("\xC3\xEB\xE0\xE2\xE0 1\r\n\0tail", 15);  // "Глава 1", cut at the NUL
    fixture.close();
    speech_->Clear();
    ASSERT_TRUE(Frame()->RunCommand(ID_HELP_GUIDE_1));
    EXPECT_EQ(Output(), QStringLiteral("Глава 1\n"));
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }));
    EXPECT_EQ(speech_->Utterances()[0].text, QStringLiteral("Глава 1\n"));
    EXPECT_EQ(CGameHistory::Instance().HistoryText(), history);

    // The texts that come with the program, one per Help menu item.
    for (int id : {ID_HELP_BEGINNER, ID_HELP_COMMANDS, ID_HELP_HOW_TO_PLAY, ID_HELP_GUIDE_2, ID_HELP_GUIDE_3,
                   ID_HELP_GUIDE_4, ID_HELP_GUIDE_5, ID_HELP_GUIDE_6, ID_HELP_GUIDE_7, ID_HELP_QUILLON}) {
        ASSERT_TRUE(Frame()->RunCommand(id));
        // Each text is checked for more than 200 characters and for not being the error text, so a
        // missing or empty resource fails with its id.
        EXPECT_GT(Output().size(), 200) << id;
        EXPECT_NE(Output(), kHelpTextError) << id;
    }
    // Output is replaced each time, so after the loop it holds only the last text shown, the one
    // for ID_HELP_QUILLON.
    EXPECT_TRUE(Output().contains(QStringLiteral("ОТЧЕТ")));
    EXPECT_EQ(CGameHistory::Instance().HistoryText(), history);

    // Help text 134 has no file, so the view shows the error sentence in place of a text.
    View()->ShowHelpText(134);
    EXPECT_EQ(Output(), QStringLiteral("Ошибка. Не могу отобразить текст справки."));
}

TEST_F(DialogsTest, about_box_names_the_screen_reader_and_the_version) {
    Start();
    // The box is opened twice: once with a reader name, and once with an empty one, which leaves
    // only the bare prefix.
    for (const QString& reader : {QStringLiteral("Orca"), QString()}) {
        speech_->screenReaderName = reader;
        QString text, version, title;
        WhenModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            text = Child<QLabel>(dialog, CAboutDlg::kReaderText)->text();
            version = Child<QLineEdit>(dialog, CAboutDlg::kVersionField)->text();
            Click(dialog, 1);
        });
        ASSERT_TRUE(Frame()->RunCommand(ID_APP_ABOUT));
        EXPECT_EQ(title, QStringLiteral("О проекте Quillon"));
        EXPECT_EQ(text, QStringLiteral("Текущий диктор: ") + reader);
        EXPECT_EQ(version, "1.0");
    }
}

// Qt's own texts inside our dialogs: the question before a save replaces a
// file, and the standard buttons, are Russian once the start has installed
// Qt's translation.
TEST(QtRussian, the_overwrite_question_and_standard_buttons_are_russian) {
    // The translator lives on the stack and is removed before the checks, so no other test sees
    // Russian strings from Qt.
    QTranslator translator;
    ASSERT_TRUE(InstallQtRussian(&translator));
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(question.contains(QStringLiteral("уже существует"))) << question.toStdString();
    EXPECT_EQ(cancel, QStringLiteral("Отмена"));
}

}  // namespace
