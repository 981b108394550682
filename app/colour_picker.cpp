/*
 * Keeps one colour and paints it over the face of a push button. A click opens the colour dialog
 * at the current colour; a picked one goes through choose, which stores it before raising
 * colour_chosen, so a listener already reads the new value. A cancelled dialog returns an invalid
 * QColor and changes nothing.
 */
#include "app/colour_picker.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace varudo {

ColourPicker::ColourPicker(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &ColourPicker::open_dialog);
}

void ColourPicker::set_colour(Colour colour) {
    colour_ = colour & 0xFFFFFF;
    update();
}

void ColourPicker::choose(Colour colour) {
    set_colour(colour);
    emit colour_chosen();
}

void ColourPicker::open_dialog() {
    const QColor start(red_of(colour_), green_of(colour_), blue_of(colour_));
    const QColor picked = QColorDialog::getColor(start, window());
    if (picked.isValid()) choose(colour_rgb(picked.red(), picked.green(), picked.blue()));
}

void ColourPicker::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // The colour fills the button's face; a disabled picker shows it greyed.
    QPainter painter(this);
    const QRect face = rect().adjusted(4, 4, -4, -4);
    QColor fill(red_of(colour_), green_of(colour_), blue_of(colour_));
    // Brightness v becomes 128 + v / 2, so black turns into a mid grey of 128 while 255 stays 255.
    if (!isEnabled()) fill = QColor::fromHsv(fill.hsvHue(), fill.hsvSaturation() / 3, 128 + fill.value() / 2);
    painter.fillRect(face, fill);
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.drawRect(face.adjusted(0, 0, -1, -1));
}

}  // namespace varudo
