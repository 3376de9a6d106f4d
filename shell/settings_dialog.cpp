/*
 * Builds the settings dialog from what ReadDialogSettings returns: three switches, a font-size
 * list and four colour lists, each with a label, plus two sample labels that are repainted
 * whenever any list changes. The settings file is written only on OK, through Chosen and
 * WriteDialogSettings; Cancel leaves it untouched. Row n of the font-size list stands for height n
 * plus kMinFontHeight, both when the dialog is set up and when it is read back.
 */
#include "settings_dialog.h"

#include "color_picker_cb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* MakeCheck(QWidget* parent, int id, const QString& caption, bool checked) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(QString::number(id));
    check->setChecked(checked);
    return check;
}

// Every list gets a label as its buddy: the accessibility bridge announces a
// combo box by its current entry, and only the label relation says what the
// list is for.
template <typename List>
List* AddLabelled(QGridLayout* grid, int row, List* list, int id, const QString& caption) {
    // The accessible name drops every ampersand and the last character of the caption, so a
    // caption such as "&Font:" gives "Font". Each caption must therefore end with its colon.
    list->setObjectName(QString::number(id));
    QString name = caption;
    name.remove('&');
    name.chop(1);  // the colon
    list->setAccessibleName(name);
    // The label is parented to the list's parent widget, so it belongs to the dialog even though
    // the grid is installed only later.
    auto* label = new QLabel(caption, list->parentWidget());
    label->setBuddy(list);
    grid->addWidget(label, row, 0);
    grid->addWidget(list, row, 1);
    return list;
}

QLabel* MakeSample(QWidget* parent, int id, const QString& text) {
    auto* sample = new QLabel(text, parent);
    sample->setObjectName(QString::number(id));
    sample->setAutoFillBackground(true);
    sample->setFrameShape(QFrame::Box);
    // The minimum height is twice the largest selectable font height, which gives 70 pixels.
    sample->setMinimumHeight(2 * settings::kMaxFontHeight);
    return sample;
}

// The stored colours are converted to QColor; the background shows because MakeSample turned on
// autoFillBackground.
void Paint(QLabel* sample, quint32 text, quint32 back, const QFont& font) {
    QPalette palette = sample->palette();
    palette.setColor(QPalette::WindowText, ColourFromStored(text));
    palette.setColor(QPalette::Window, ColourFromStored(back));
    sample->setPalette(palette);
    sample->setFont(font);
}

}  // namespace

CCPCBTESTDlg::CCPCBTESTDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("Настройки"));
    if (parent) setWindowIcon(parent->windowIcon());
    const DialogSettings stored = ReadDialogSettings(SettingsFile());

    autosay_ = MakeCheck(this, kAutosayCheck,
                         QStringLiteral("Озвучивать новый текст через программу экранного доступа"), stored.autosay);
    focusToOutput_ = MakeCheck(this, kFocusToOutputCheck,
                               QStringLiteral("Перемещать фокус на поле текстового вывода после ввода команды"),
                               stored.focusToOutput);
    autoLog_ = MakeCheck(this, kAutoLogCheck, QStringLiteral("Автоматически записывать логи в папку logs"),
                         stored.autoLog);

    auto* grid = new QGridLayout;
    fontSize_ = AddLabelled(grid, 0, new QComboBox(this), kFontSizeList, QStringLiteral("Размер шрифта:"));
    // The rows run from 0 to 26 for heights 9 to 35, so the height minus kMinFontHeight is the
    // row: height 20 is row 11.
    for (int size = settings::kMinFontHeight; size <= settings::kMaxFontHeight; ++size) {
        fontSize_->addItem(QString::number(size));
    }
    outBack_ = AddLabelled(grid, 1, new CColorPickerCB(this), kOutBackList, QStringLiteral("Цвет фона окна &вывода:"));
    inBack_ = AddLabelled(grid, 2, new CColorPickerCB(this), kInBackList, QStringLiteral("Цвет фона окна ввода:"));
    outFont_ = AddLabelled(grid, 3, new CColorPickerCB(this), kOutFontList, QStringLiteral("Цвет шрифта вывода:"));
    inFont_ = AddLabelled(grid, 4, new CColorPickerCB(this), kInFontList, QStringLiteral("Цвет шрифта ввода:"));
    // The lists are filled before the stored indices are set below, so that those indices have
    // entries to select.
    for (CColorPickerCB* list : {outBack_, inBack_, outFont_, inFont_}) list->Fill();

    // ReadDialogSettings has already clamped the height to 9..35, so the row computed here lies
    // between 0 and 26.
    fontSize_->setCurrentIndex(stored.fontHeight - settings::kMinFontHeight);
    outBack_->setCurrentIndex(stored.outBackIndex);
    inBack_->setCurrentIndex(stored.inBackIndex);
    outFont_->setCurrentIndex(stored.outFontIndex);
    inFont_->setCurrentIndex(stored.inFontIndex);

    outputSample_ = MakeSample(this, kOutputSample, QStringLiteral("Пример поля вывода"));
    inputSample_ = MakeSample(this, kInputSample, QStringLiteral("Пример поля ввода"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CCPCBTESTDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCPCBTESTDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(autosay_);
    layout->addWidget(focusToOutput_);
    layout->addWidget(autoLog_);
    layout->addLayout(grid);
    layout->addWidget(outputSample_);
    layout->addWidget(inputSample_);
    layout->addWidget(buttons);

    // The signals are connected only after the initial rows are set, so setting them up causes no
    // repaints; the single call below paints both samples once.
    for (QComboBox* list : {fontSize_, static_cast<QComboBox*>(outBack_), static_cast<QComboBox*>(inBack_),
                            static_cast<QComboBox*>(outFont_), static_cast<QComboBox*>(inFont_)}) {
        connect(list, &QComboBox::currentIndexChanged, this, &CCPCBTESTDlg::UpdateSamples);
    }
    UpdateSamples();
    autosay_->setFocus();
}

DialogSettings CCPCBTESTDlg::Chosen() const {
    DialogSettings s;
    // The same mapping as when the dialog is set up, read backwards: row 11 gives height 20.
    s.fontHeight = fontSize_->currentIndex() + settings::kMinFontHeight;
    s.outBackIndex = outBack_->currentIndex();
    s.inBackIndex = inBack_->currentIndex();
    s.outFontIndex = outFont_->currentIndex();
    s.inFontIndex = inFont_->currentIndex();
    s.autosay = autosay_->isChecked();
    s.focusToOutput = focusToOutput_->isChecked();
    s.autoLog = autoLog_->isChecked();
    return s;
}

void CCPCBTESTDlg::UpdateSamples() {
    QFont font(QStringLiteral("Arial"));
    // A pixel size, so the sample shows the chosen height in pixels: row 0 gives 9 pixels.
    font.setPixelSize(fontSize_->currentIndex() + settings::kMinFontHeight);
    Paint(outputSample_, outFont_->SelectedColour(), outBack_->SelectedColour(), font);
    Paint(inputSample_, inFont_->SelectedColour(), inBack_->SelectedColour(), font);
}

// The file is written only here, before the dialog closes, so a caller that reads the settings
// file after the dialog returns sees the new values.
void CCPCBTESTDlg::accept() {
    CIniFile ini = SettingsFile();
    WriteDialogSettings(ini, Chosen());
    QDialog::accept();
}
