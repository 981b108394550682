#pragma once
// The bitmap object: one picture held as pixels, read and set one pixel at a time,
// turned by any angle, and given back as a picture file.
#include <QImage>
#include <memory>

#include "types.h"

namespace varudo {

class BitmapObject {
public:
    BitmapObject() = default;
    explicit BitmapObject(QImage image);

    // Decodes a picture file (BMP, JPEG, PNG, ...). On failure the object is empty and
    // answers false.
    bool load(const PictureBytes& bytes);
    bool empty() const { return image_.isNull(); }
    int width() const { return image_.width(); }    // 0 when empty
    int height() const { return image_.height(); }  // 0 when empty

    // Columns and rows count from 0 at the top-left. A pixel outside the bitmap reads as 0
    // and setting it changes nothing.
    Colour pixel(int x, int y) const;
    void set_pixel(int x, int y, Colour colour);

    // A new bitmap holding this one turned by `degrees`, counterclockwise on screen for a
    // positive angle, as large as the box around the turned picture; where no pixel of this
    // bitmap lands it is `fill`. Multiples of 90 degrees turn exactly, pixel for pixel.
    std::unique_ptr<BitmapObject> rotated(double degrees, Colour fill) const;

    // An uncompressed 24-bit BMP file; empty when the bitmap is empty.
    PictureBytes to_bytes() const;

    // The pixels, Format_RGB32, for callers that work on whole scan lines.
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

}  // namespace varudo
