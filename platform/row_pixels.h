#pragma once
// Rows of samples made the picture's opaque 0xFFRRGGBB pixels: three-byte pixels (the rows of a
// 24-bit BMP file, blue, green, red, and a scanner's colour rows, red, green, blue, alike) and
// eight-bit grey samples.
#include <QRgb>

namespace varudo {

// The order of a pixel's three bytes in a row.
enum class ByteOrder { blue_green_red, red_green_blue };

// The 3 * w bytes at `src` as w pixels at `dst`, each opaque. Reads no byte beyond the row's
// pixels, so a row may end where its buffer does.
void three_byte_pixels(const unsigned char* src, int w, QRgb* dst, ByteOrder order);
// The w grey samples at `src` as w pixels at `dst`, each sample the three channels of an opaque
// pixel.
void grey_pixels(const unsigned char* src, int w, QRgb* dst);

}  // namespace varudo
