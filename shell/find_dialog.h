// The modeless find dialog of the view: find only, always downwards, no
// whole-word choice. It only collects the text and the case choice; the view
// searches and decides whether the dialog closes.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFindDialog(QWidget* owner);

    void SetFindText(const QString& text);
    QString FindText() const;
    bool MatchCase() const;

signals:
    void FindNext(const QString& text, bool matchCase);

private:
    QLineEdit* text_;
    QCheckBox* matchCase_;
};
