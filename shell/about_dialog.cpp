/*
 * Builds the about box from top to bottom: a title label, the reader text as a selectable label, a
 * row with the version label and a read-only version field, and a single OK button that accepts
 * the dialog. The widgets carry numeric object names: the dialog is 100, the OK button 1, and the
 * reader label and version field take the class constants.
 */
#include "about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent, const QString& readerText) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("О проекте Quillon"));

    auto* reader = new QLabel(readerText, this);
    reader->setObjectName(QString::number(kReaderText));
    reader->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    auto* versionLabel = new QLabel(QStringLiteral("Оболочка TADS, Версия:"), this);
    // A read-only field, so the version can be reached and read with Tab.
    auto* version = new QLineEdit(VersionText(), this);
    version->setObjectName(QString::number(kVersionField));
    version->setReadOnly(true);
    version->setAccessibleName(QStringLiteral("Оболочка TADS, Версия"));
    // The label's text serves as the field's caption, and its mnemonic, if it has one, moves focus
    // to the field.
    versionLabel->setBuddy(version);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(versionLabel);
    versionRow->addWidget(version);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Quillon"), this));
    layout->addWidget(reader);
    layout->addLayout(versionRow);
    layout->addWidget(buttons);
    // Focus goes to OK last, after the layout is built, and OK is the default button, so Enter
    // closes the dialog.
    ok->setFocus();
}

QString CAboutDlg::VersionText() {
#if defined(QUILLON_VERSION_MAJOR) && defined(QUILLON_VERSION_MINOR)
    // Both macros must expand to integers for %d; a version of 3 and 2 gives "3.2".
    return QString::asprintf("%d.%d", QUILLON_VERSION_MAJOR, QUILLON_VERSION_MINOR);
#else
    return QStringLiteral("?.?.?");
#endif
}
