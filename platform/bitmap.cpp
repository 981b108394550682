/*
 * Holds one picture as 32-bit RGB pixels. The constructor and load both bring a picture to
 * Format_RGB32, which lets pixel and set_pixel treat a scan line as an array of QRgb. A turn
 * builds a new bitmap and leaves this one unchanged, while file bytes come in and go out through
 * the BMP functions.
 */
#include "bitmap.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

#include "bmp.h"

namespace varudo {

BitmapObject::BitmapObject(QImage image)
    : image_(image.isNull() || image.format() == QImage::Format_RGB32 ? std::move(image)
                                                                      : image.convertToFormat(QImage::Format_RGB32)) {}

bool BitmapObject::load(const PictureBytes& bytes) {
    image_ = load_picture(bytes);
    return !image_.isNull();
}

Colour BitmapObject::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0;
    const QRgb c = reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
    return colour_rgb(qRed(c), qGreen(c), qBlue(c));
}

void BitmapObject::set_pixel(int x, int y, Colour colour) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qRgb(red_of(colour), green_of(colour), blue_of(colour));
}

std::unique_ptr<BitmapObject> BitmapObject::rotated(double degrees, Colour fill) const {
    if (image_.isNull()) return std::make_unique<BitmapObject>();
    double turn = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 becomes 270 here and the later steps see 0 up to
    // 360.
    if (turn < 0) turn += 360.0;
    const double quarters = std::round(turn / 90.0);
    // 359.99999999 rounds to four quarters, which the remainder by 4 brings back to no turn.
    if (std::abs(turn - quarters * 90.0) < 1e-7) {
        // Qt turns clockwise on screen for a positive angle, as y runs downward.
        const int q = int(quarters) % 4;
        if (q == 0) return std::make_unique<BitmapObject>(image_.copy());
        return std::make_unique<BitmapObject>(image_.transformed(QTransform().rotate(-90.0 * q)));
    }
    const double a = turn * M_PI / 180.0;
    const double w = image_.width();
    const double h = image_.height();
    // 100 x 50 turned by 30 degrees measures 111.6 by 93.3, rounded to 112 x 93.
    const int nw = qMax(1, int(std::floor(w * std::abs(std::cos(a)) + h * std::abs(std::sin(a)) + 0.5)));
    const int nh = qMax(1, int(std::floor(w * std::abs(std::sin(a)) + h * std::abs(std::cos(a)) + 0.5)));
    QImage out(nw, nh, QImage::Format_RGB32);
    out.fill(qRgb(red_of(fill), green_of(fill), blue_of(fill)));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // These steps reach the picture in reverse order: its centre goes to the origin, it turns,
    // then it moves to the middle of the new box.
    painter.translate(nw / 2.0, nh / 2.0);
    painter.rotate(-turn);
    painter.translate(-w / 2.0, -h / 2.0);
    painter.drawImage(0, 0, image_);
    painter.end();
    return std::make_unique<BitmapObject>(std::move(out));
}

PictureBytes BitmapObject::to_bytes() const {
    if (image_.isNull()) return {};
    return encode_bmp24(image_);
}

}  // namespace varudo
