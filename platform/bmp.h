#pragma once
// Uncompressed 24-bit BMP files: the form of every canvas snapshot and scanned page.
#include <QImage>

#include "types.h"

namespace varudo {

// 54-byte header (14 file + 40 information), no colour table, rows bottom-up, each padded to 4 bytes.
PictureBytes encode_bmp24(const QImage& image);

// Row length of a 24-bit BMP row in bytes, padding included.
constexpr int bmp24_row_bytes(int width) { return (width * 3 + 3) & ~3; }

// The picture store: a picture loaded from bytes or from a file for drawing; a null image
// when it does not decode. Pictures come back as Format_RGB32.
QImage load_picture(const PictureBytes& bytes);

// Pages scanned at high resolutions exceed the picture readers' default allocation limit
// (an A4 page at 600 dpi needs about 140 MB); the program raises it once at start.
void allow_large_pictures();
QImage load_picture_file(const QString& path);

}  // namespace varudo
