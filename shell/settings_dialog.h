// The settings dialog (CCPCBTESTDlg, "Настройки"): font size, the colours of
// both fields from the named-colour lists with live samples, and the three
// switches. OK writes every key to settings.ini; Cancel writes nothing.
#pragma once

#include "settings.h"

#include <QDialog>

class CColorPickerCB;
class QCheckBox;
class QComboBox;
class QLabel;

class CCPCBTESTDlg : public QDialog {
    Q_OBJECT
public:
    // Control numbers, used as object names.
    static constexpr int kOutBackList = 1006;
    static constexpr int kInBackList = 1007;
    static constexpr int kOutFontList = 1008;
    static constexpr int kInFontList = 1009;
    static constexpr int kOutputSample = 1012;
    static constexpr int kInputSample = 1013;
    static constexpr int kAutosayCheck = 1017;
    static constexpr int kFocusToOutputCheck = 1018;
    static constexpr int kFontSizeList = 1019;
    static constexpr int kAutoLogCheck = 1020;

    // Reads the current settings from settings.ini.
    explicit CCPCBTESTDlg(QWidget* parent = nullptr);

    // What the controls show now.
    DialogSettings Chosen() const;

    QLabel* OutputSample() const { return outputSample_; }
    QLabel* InputSample() const { return inputSample_; }

    void accept() override;

private:
    void UpdateSamples();

    QCheckBox* autosay_;
    QCheckBox* focusToOutput_;
    QCheckBox* autoLog_;
    QComboBox* fontSize_;
    CColorPickerCB* outBack_;
    CColorPickerCB* inBack_;
    CColorPickerCB* outFont_;
    CColorPickerCB* inFont_;
    QLabel* outputSample_;
    QLabel* inputSample_;
};
