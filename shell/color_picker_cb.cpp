#include "color_picker_cb.h"

#include "named_colours.h"
#include "settings.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr QSize kSwatchSize(32, 14);

QIcon Swatch(quint32 colour) {
    QPixmap pixmap(kSwatchSize);
    pixmap.fill(ColourFromStored(colour));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, kSwatchSize.width() - 1, kSwatchSize.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

CColorPickerCB::CColorPickerCB(QWidget* parent) : QComboBox(parent) {
    setIconSize(kSwatchSize);
    // The whole table stays within reach without endless scrolling.
    setMaxVisibleItems(20);
}

void CColorPickerCB::Fill() {
    clear();
    for (int i = 0; i < kNamedColourCount; ++i) {
        const NamedColour& entry = NamedColourAt(i);
        addItem(Swatch(entry.colour), QString::fromLatin1(entry.name), entry.colour);
    }
}

quint32 CColorPickerCB::SelectedColour() const {
    return currentIndex() < 0 ? 0 : currentData().value<quint32>();
}

void CColorPickerCB::mousePressEvent(QMouseEvent* event) {
    // A click focuses the list first, so the screen reader follows the mouse.
    setFocus(Qt::MouseFocusReason);
    QComboBox::mousePressEvent(event);
}
