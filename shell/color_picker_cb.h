// A drop-down list of the named colours (CColorPickerCB): each entry shows a
// swatch and the colour's name and carries the colour as item data. The
// swatch is an item icon, so a screen reader still reads the entry's name.
#pragma once

#include <QComboBox>

class CColorPickerCB : public QComboBox {
    Q_OBJECT
public:
    explicit CColorPickerCB(QWidget* parent = nullptr);

    // Puts the named colours into the list, in table order.
    void Fill();
    // The selected entry's colour (0x00BBGGRR), 0 when nothing is selected.
    quint32 SelectedColour() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
