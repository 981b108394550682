#pragma once
// Colour closeness and the pixel pass of the recolouring, free of any window.
#include <QImage>
#include <QString>

#include "platform/types.h"

namespace varudo {

// The distance of two colours: the sum of the absolute differences of red, green and blue
// (the high byte is ignored), 0 to kLargestColourDistance.
int colour_distance(Colour a, Colour b);
constexpr int kLargestColourDistance = 3 * 255;

// True when 0 < distance <= tolerance: equal colours are never close, and with a tolerance
// of 0 or less no two colours are.
bool colours_close(Colour a, Colour b, int tolerance);

// Sets every pixel of the row (Format_RGB32 pixels) that is close to `target` to exactly
// `target`, opaque; every other pixel keeps its value.
void recolour_row(QRgb* pixels, int count, Colour target, int tolerance);

// The same for the columns [first, last) of every row of an RGB32 picture.
void recolour_columns(QImage& image, int first, int last, Colour target, int tolerance);

// The same for a row of 24-bit pixels in file order (blue, green, red), read from `from`
// and written to `to` (the same place, or a row of the same length that does not overlap).
void recolour_bgr_row(const uchar* from, uchar* to, int count, Colour target, int tolerance);

// The picture's width when `bmp` is an uncompressed 24-bit BMP file whose rows all lie
// within it; 0 otherwise.
int bmp24_width(const PictureBytes& bmp);

// An uncompressed 24-bit BMP file recoloured into a new file of the same layout (the
// header and the row padding copied as they are). False, with `out` untouched, when `bmp`
// is not such a file. An `out` of the file's size whose bytes nothing else shares is written
// over in place, so a caller that keeps it between pages allocates once.
bool recolour_bmp24(const PictureBytes& bmp, PictureBytes* out, Colour target, int tolerance);

// The progress caption after `column` (1-based) of `width` columns: column / width rounded
// to two decimals (a half rounds up), as whole per cent, "0%" to "100%".
QString progress_caption(int column, int width);

}  // namespace varudo
