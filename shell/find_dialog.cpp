/*
 * Builds the find dialog and hands every non-empty search to its owner through the FindNext
 * signal, with the field's text and the case choice. The dialog never closes itself on a search;
 * only Cancel rejects it. Because it deletes itself once closed, the owner must not keep using its
 * pointer after that.
 */
#include "find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFindDialog::CFindDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("CFindDialog"));
    setWindowTitle(QStringLiteral("Найти"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* label = new QLabel(QStringLiteral("&Что:"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("findText"));
    // The buddy lets the label's access key put focus in the text field.
    label->setBuddy(text_);
    matchCase_ = new QCheckBox(QStringLiteral("С учетом &регистра"), this);
    matchCase_->setObjectName(QStringLiteral("matchCase"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* find = buttons->addButton(QStringLiteral("Найти &далее"), QDialogButtonBox::AcceptRole);
    find->setObjectName(QStringLiteral("findNext"));
    find->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // The accepted signal is not tied to accept(), so the dialog stays open after each search;
    // empty text sends nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!text_->text().isEmpty()) emit FindNext(text_->text(), matchCase_->isChecked());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(text_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(matchCase_);
    layout->addWidget(buttons);
}

void CFindDialog::SetFindText(const QString& text) {
    text_->setText(text);
    // Selecting the preset text lets the first keystroke replace it.
    text_->selectAll();
}

QString CFindDialog::FindText() const { return text_->text(); }

bool CFindDialog::MatchCase() const { return matchCase_->isChecked(); }
