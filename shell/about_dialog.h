// The about box (CAboutDlg, "О проекте Quillon"): which screen reader the
// program speaks through, and the program's version.
#pragma once

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kReaderText = 1002;
    static constexpr int kVersionField = 1016;

    // `readerText` replaces the template's list of detected screen readers.
    CAboutDlg(QWidget* parent, const QString& readerText);

    // "major.minor" of the program's version, "?.?.?" when it is unknown.
    static QString VersionText();
};
