// The game library dialog (CSelectNewGameDialog, "Выберите файл игры"): the
// list of games in games/, the selected game's description, and the choice of
// a game or of the last game played. It only chooses; the caller starts.
#pragma once

#include "game_library.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class CSelectNewGameDialog : public QDialog {
    Q_OBJECT
public:
    // Control numbers, used as object names.
    static constexpr int kGameList = 1003;
    static constexpr int kDescription = 1004;
    static constexpr int kContinueButton = 1005;

    // `gameFile` and `gameName` are written only when the dialog ends through
    // one of its two buttons; `continued` tells which one it was.
    CSelectNewGameDialog(QWidget* parent, const GameLibraryListing& listing, QString* gameFile,
                         QString* gameName, bool* continued);

    QListWidget* GameList() const { return list_; }
    QPlainTextEdit* Description() const { return description_; }
    QPushButton* ChooseButton() const { return choose_; }
    QPushButton* ContinueButton() const { return continue_; }

    // "&Выбор": the selected game from games/, or empty texts without one.
    void OnChoose();
    // "&Продолжить последнюю игру": the game settings.ini remembers.
    void OnContinue();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();

    std::vector<LibraryEntry> entries_;
    QString* gameFile_;
    QString* gameName_;
    bool* continued_;
    QLabel* listLabel_;
    QListWidget* list_;
    QPlainTextEdit* description_;
    QPushButton* choose_;
    QPushButton* continue_;
    QPushButton* cancel_;
};
