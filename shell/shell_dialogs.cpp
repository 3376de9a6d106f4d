#include "shell_dialogs.h"

#include "game_library.h"
#include "platform/codepage.h"
#include "quillon_view.h"
#include "select_new_game_dialog.h"

#include <host_channel.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

ShellDialogs* installed = nullptr;

struct ButtonSpec {
    const char* text;
    QMessageBox::ButtonRole role;
    int code;  // what the caller gets back
};

// Runs a message box whose buttons carry Russian captions (Qt's own would be
// English without a translation installed). Returns the code of the button
// pressed, `escapeCode` when the box was closed otherwise.
int RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
           const std::vector<ButtonSpec>& buttons, std::size_t defaultIndex, int escapeCode) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> made;
    for (const ButtonSpec& button : buttons) made.push_back(box.addButton(QString::fromUtf8(button.text), button.role));
    if (defaultIndex < made.size()) box.setDefaultButton(made[defaultIndex]);
    box.exec();
    ReturnToWindow(parent);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) return buttons[i].code;
    }
    return escapeCode;
}

// The first file of the folder, by name, that the filter ("Name (*.a *.b)")
// lets through; empty when there is none.
QString FirstMatchingFile(const QString& folder, const QString& filter) {
    const qsizetype open = filter.indexOf('('), close = filter.indexOf(')', open);
    if (open < 0 || close < 0) return {};
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
    const QStringList files = QDir(folder).entryList(patterns, QDir::Files | QDir::Readable, QDir::Name);
    return files.isEmpty() ? QString() : QDir(folder).filePath(files.constFirst());
}

// Qt's file dialog speaks English unless a translation is installed; the
// parts a player reads and moves through get Russian names here.
void NameFileDialogParts(QFileDialog& dialog, bool saving) {
    dialog.setWindowTitle(saving ? QStringLiteral("Сохранить как") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept, saving ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
}

}  // namespace

void ReturnToWindow(QWidget* parent) {
    // When a dialog closes, the window manager does not always activate the
    // window under it again: keys still reach it, but a screen reader hears
    // of no window and no focus and stays on the closed dialog. The window
    // is activated here, and its input field (whatever the window names as
    // its focus after dialogs) takes the focus.
    QWidget* window = parent ? parent->window() : QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->inherits("QMainWindow")) window = top;
        }
    }
    if (!window || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
    QWidget* focus = window->findChild<QWidget*>(QString::number(CQuillonView::kInputField));
    if (focus && focus->isEnabled() && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
    } else if (window->focusWidget()) {
        window->focusWidget()->setFocus(Qt::OtherFocusReason);
    }
}

ShellDialogs& ShellDialogs::Get() {
    static WidgetDialogs widgets;
    return installed ? *installed : widgets;
}

void ShellDialogs::Install(ShellDialogs* dialogs) { installed = dialogs; }

ShellDialogs::Answer WidgetDialogs::Ask(QWidget* parent, const QString& text, const QString& caption,
                                        Buttons buttons, Answer defaultAnswer) {
    const ButtonSpec ok{"OK", QMessageBox::AcceptRole, Ok};
    const ButtonSpec yes{"&Да", QMessageBox::YesRole, Yes};
    const ButtonSpec no{"&Нет", QMessageBox::NoRole, No};
    const ButtonSpec cancel{"Отмена", QMessageBox::RejectRole, Cancel};
    std::vector<ButtonSpec> specs;
    QMessageBox::Icon icon = QMessageBox::Question;
    Answer escape = Cancel;
    switch (buttons) {
    case OkOnly:
        specs = {ok};
        icon = QMessageBox::Information;
        escape = Ok;
        break;
    case YesNo:
        specs = {yes, no};
        escape = No;
        break;
    case YesNoCancel:
        specs = {yes, no, cancel};
        break;
    }
    std::size_t defaultIndex = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].code == defaultAnswer) defaultIndex = i;
    }
    return Answer(RunBox(parent, icon, caption, text, specs, defaultIndex, escape));
}

QString WidgetDialogs::OpenFile(QWidget* parent, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    NameFileDialogParts(dialog, false);
    // From the keyboard the list's first file has the focus but was not
    // chosen, so Enter did nothing: the first file that fits is chosen at
    // once, and Enter opens it (or the file the arrows move to).
    const QString first = FirstMatchingFile(folder, filter);
    if (!first.isEmpty()) dialog.selectFile(first);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ReturnToWindow(parent);
    if (!accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetDialogs::SaveFile(QWidget* parent, const QString& folder, const QString& filter,
                                const QString& defaultSuffix) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    NameFileDialogParts(dialog, true);
    // A name typed without an extension gets ".sav"; an existing file is
    // overwritten only after the dialog's own question.
    dialog.setDefaultSuffix(defaultSuffix);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ReturnToWindow(parent);
    if (!accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool WidgetDialogs::ChooseGame(QWidget* parent, QString* gameFile, QString* gameName) {
    const GameLibraryListing listing = ListGameLibrary(QDir::current().filePath(QStringLiteral("games")));
    if (!listing.problem.isEmpty()) Inform(parent, listing.problem, QStringLiteral("Библиотека игр"));
    bool continued = false;
    CSelectNewGameDialog dialog(parent, listing, gameFile, gameName, &continued);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ReturnToWindow(parent);
    return accepted;
}

int WidgetDialogs::GameMessage(const HostDialogRequest& request) {
    const ButtonSpec ok{"OK", QMessageBox::AcceptRole, HOST_BUTTON_OK};
    const ButtonSpec cancel{"Отмена", QMessageBox::RejectRole, HOST_BUTTON_CANCEL};
    const ButtonSpec yes{"&Да", QMessageBox::YesRole, HOST_BUTTON_YES};
    const ButtonSpec no{"&Нет", QMessageBox::NoRole, HOST_BUTTON_NO};
    std::vector<ButtonSpec> buttons;
    switch (request.buttons) {
    case 1: buttons = {ok}; break;
    case 2: buttons = {ok, cancel}; break;
    case 3: buttons = {yes, no}; break;
    case 4: buttons = {yes, no, cancel}; break;
    default: return HOST_BUTTON_NONE;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.icon) {
    case 1: icon = QMessageBox::Warning; break;
    case 2: icon = QMessageBox::Information; break;
    case 3: icon = QMessageBox::Question; break;
    case 4: icon = QMessageBox::Critical; break;
    default: break;
    }
    const std::size_t defaultIndex =
        request.default_button >= 2 && request.default_button <= 4 ? std::size_t(request.default_button - 1) : 0;
    return RunBox(nullptr, icon, QStringLiteral("ZavAROZ Message"),
                  FromCodePage(request.prompt, sizeof request.prompt), buttons, defaultIndex,
                  HOST_BUTTON_NONE);
}
