/*
 * Builds the game library dialog from a copy of the listing's entries. The list shows each entry's
 * list text and the description field follows the current row. Choose writes the chosen file and
 * name through the caller's pointers with continued false; Continue writes the last game from the
 * settings file with continued true. Both then accept, and Cancel rejects without writing
 * anything. Positions are worked out by hand in resizeEvent.
 */
#include "select_new_game_dialog.h"

#include "platform/codepage.h"
#include "settings.h"
#include "shell_dialogs.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

// Defined with the view, which shows the same message for other paths.
extern const QString kPathNotUsable;

namespace {

constexpr int kMargin = 10;
constexpr int kButtonGap = 8;

}  // namespace

CSelectNewGameDialog::CSelectNewGameDialog(QWidget* parent, const GameLibraryListing& listing, QString* gameFile,
                                           QString* gameName, bool* continued)
    : QDialog(parent), entries_(listing.entries), gameFile_(gameFile), gameName_(gameName), continued_(continued) {
    setObjectName(QStringLiteral("130"));
    setWindowTitle(QStringLiteral("Выберите файл игры"));
    setSizeGripEnabled(true);

    listLabel_ = new QLabel(QStringLiteral("Список игр:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kGameList));
    list_->setAccessibleName(QStringLiteral("Список игр"));
    // Row n of the list must stay entries_[n]: OnSelectionChanged and OnChoose look entries up by
    // row, and sorting would break that match.
    list_->setSortingEnabled(false);
    listLabel_->setBuddy(list_);
    for (const LibraryEntry& entry : entries_) list_->addItem(entry.listText);

    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QString::number(kDescription));
    description_->setAccessibleName(QStringLiteral("Описание игры"));
    description_->setReadOnly(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    description_->setTabChangesFocus(true);

    choose_ = new QPushButton(QStringLiteral("&Выбор"), this);
    choose_->setObjectName(QStringLiteral("1"));
    choose_->setDefault(true);
    continue_ = new QPushButton(QStringLiteral("&Продолжить последнюю игру"), this);
    continue_->setObjectName(QString::number(kContinueButton));
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("2"));

    setTabOrder(list_, description_);
    setTabOrder(description_, choose_);
    setTabOrder(choose_, continue_);
    setTabOrder(continue_, cancel_);

    connect(list_, &QListWidget::currentRowChanged, this, &CSelectNewGameDialog::OnSelectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &CSelectNewGameDialog::OnChoose);
    connect(choose_, &QPushButton::clicked, this, &CSelectNewGameDialog::OnChoose);
    connect(continue_, &QPushButton::clicked, this, &CSelectNewGameDialog::OnContinue);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Selecting row 0 fires currentRowChanged. The explicit call after it also covers an empty
    // listing, where no row is selected and the field is cleared.
    if (!entries_.empty()) list_->setCurrentRow(0);
    OnSelectionChanged();
    list_->setFocus();
    resize(520, 420);
}

void CSelectNewGameDialog::OnSelectionChanged() {
    // The field always describes the game the list has selected.
    const int row = list_->currentRow();
    // A row of -1 (no selection) or a row past the entries shows an empty description.
    description_->setPlainText(row >= 0 && row < int(entries_.size()) ? entries_[std::size_t(row)].description
                                                                      : QString());
}

void CSelectNewGameDialog::OnChoose() {
    const int row = list_->currentRow();
    // With no valid row the caller gets an empty file and name, yet the dialog still accepts, with
    // continued set to false.
    if (row < 0 || row >= int(entries_.size())) {
        gameFile_->clear();
        gameName_->clear();
    } else {
        // The path is resolved against the current directory at the moment of the click: an entry
        // whose file name is x.gam gives <current dir>/games/x.gam.
        const QString path = QDir::current().filePath(QStringLiteral("games/") + entries_[std::size_t(row)].fileName);
        // The interpreter gets the path in the game's code page; a name that
        // does not survive the trip would open another file or none.
        if (!FitsCodePage(path)) {
            // The dialog stays open after the message and nothing is written, so the player can
            // pick another game.
            ShellDialogs::Get().Inform(this, kPathNotUsable, QStringLiteral("Quillon"));
            return;
        }
        *gameFile_ = path;
        *gameName_ = list_->item(row)->text();
    }
    *continued_ = false;
    accept();
}

void CSelectNewGameDialog::OnContinue() {
    // The stored file and name are handed over as they stand, without the code-page check that
    // OnChoose makes.
    const CIniFile ini = SettingsFile();
    *continued_ = true;
    *gameFile_ = ini.GetString(settings::kMain, settings::kLastGameFile);
    *gameName_ = ini.GetString(settings::kMain, settings::kLastGameName);
    accept();
}

void CSelectNewGameDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The list takes the top half below its label (20 pixels, or what a
    // large font needs), the description the rest but as much again; the
    // buttons sit in a row below both.
    const int buttonHeight = qMax(choose_->sizeHint().height(), continue_->sizeHint().height());
    const int width = event->size().width();
    const int height = event->size().height() - buttonHeight - kMargin;
    const int innerWidth = qMax(0, width - 2 * kMargin);
    const int top = qMax(20, listLabel_->sizeHint().height());
    const int listHeight = qMax(0, (height - 2 * top) / 2);
    listLabel_->setGeometry(kMargin, 0, innerWidth, top);
    list_->setGeometry(kMargin, top, innerWidth, listHeight);
    const int descriptionTop = top + listHeight;
    description_->setGeometry(kMargin, descriptionTop, innerWidth, qMax(0, height - top - descriptionTop));
    int x = width - kMargin;
    // Buttons are placed right to left from the right margin, kButtonGap apart, so Cancel ends up
    // rightmost and Choose leftmost.
    for (QPushButton* button : {cancel_, continue_, choose_}) {
        const int buttonWidth = button->sizeHint().width();
        x -= buttonWidth;
        button->setGeometry(x, height, buttonWidth, buttonHeight);
        x -= kButtonGap;
    }
}
