#pragma once
// Pointers from cursor files: the file's first image with its hot spot.
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <optional>

namespace varudo {

struct CursorPicture {
    QImage image;  // Format_ARGB32, transparent where the cursor shows what lies beneath
    QPoint hot_spot;
};

// Reads the first image of a cursor file (the icon directory of type 2) at 32 bits per pixel
// with alpha; when every alpha byte is 0 the 1-bit mask says which pixels show. Other depths,
// compressed bitmaps, sides above 256 and any directory or bitmap that reaches past the bytes
// give nothing.
std::optional<CursorPicture> decode_cursor_file(const QByteArray& bytes);

// The pointer of a cursor file; the default arrow when the bytes are not a cursor we read.
QCursor cursor_from_file(const QByteArray& bytes);

}  // namespace varudo
