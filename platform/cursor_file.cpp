/*
 * Turns the bytes of a cursor file into a picture and from that into a QCursor. The checks run
 * from the outside in: directory, first entry, bitmap header, then the space its colour and mask
 * rows need. Only after them are pixels read, so the loops carry no bounds checks of their own.
 */
#include "cursor_file.h"

#include <QPixmap>
#include <QtEndian>
#include <cstring>

namespace varudo {

namespace {

// Neither reader checks bounds; the caller makes sure first that the bytes are there.
quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

constexpr int kMaxSide = 256;

}  // namespace

std::optional<CursorPicture> decode_cursor_file(const QByteArray& bytes) {
    // Icon directory: reserved 0, type 2 (cursor), count; then 16-byte entries.
    if (bytes.size() < 6 + 16) return std::nullopt;
    if (u16(bytes, 0) != 0 || u16(bytes, 2) != 2 || u16(bytes, 4) < 1) return std::nullopt;
    const QPoint hot_spot(u16(bytes, 6 + 4), u16(bytes, 6 + 6));
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap and pass the check below.
    const quint64 size = u32(bytes, 6 + 8);
    const quint64 offset = u32(bytes, 6 + 12);
    if (offset + size > quint64(bytes.size()) || size < 40) return std::nullopt;
    const QByteArray image = bytes.mid(qsizetype(offset), qsizetype(size));

    // The bitmap's header: its height counts the colour rows and the mask rows together.
    if (u32(image, 0) < 40) return std::nullopt;
    const qint32 width = qint32(u32(image, 4));
    const qint32 double_height = qint32(u32(image, 8));
    const int bits = u16(image, 14);
    const quint32 compression = u32(image, 16);
    if (width < 1 || width > kMaxSide || double_height < 2 || double_height > 2 * kMaxSide || double_height % 2)
        return std::nullopt;
    if (compression != 0 || bits != 32) return std::nullopt;
    const int height = double_height / 2;

    const quint64 header = u32(image, 0);
    const quint64 colour_row = quint64(width) * 4;
    // Mask rows are padded to whole 4-byte units: a width of 32 gives 4 bytes, 33 gives (33 + 31)
    // / 32 = 2 units, so 8.
    const quint64 mask_row = ((quint64(width) + 31) / 32) * 4;
    const quint64 colour_at = header;
    const quint64 mask_at = colour_at + colour_row * height;
    if (mask_at + mask_row * height > quint64(image.size())) return std::nullopt;

    const auto* data = reinterpret_cast<const uchar*>(image.constData());
    // Rows are stored bottom up and the leftmost pixel is the high bit: x = 10 reads bit 5 of byte
    // 1.
    auto masked = [&](int x, int y) {
        const uchar* row = data + mask_at + mask_row * quint64(height - 1 - y);
        return (row[x / 8] >> (7 - x % 8)) & 1;
    };

    CursorPicture out;
    out.hot_spot = hot_spot;
    out.image = QImage(width, height, QImage::Format_ARGB32);
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        const uchar* row = data + colour_at + colour_row * quint64(height - 1 - y);
        QRgb* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            // The file stores blue, green, red, alpha.
            line[x] = qRgba(p[2], p[1], p[0], p[3]);
            any_alpha |= p[3] != 0;
        }
    }
    // Without alpha the mask says which pixels are shown.
    if (!any_alpha) {
        for (int y = 0; y < height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Alpha is 0 throughout here, so a shown pixel has to be made opaque.
                line[x] = masked(x, y) ? qRgba(0, 0, 0, 0) : (line[x] | 0xFF000000u);
            }
        }
    }
    return out;
}

QCursor cursor_from_file(const QByteArray& bytes) {
    const std::optional<CursorPicture> picture = decode_cursor_file(bytes);
    if (!picture) return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(picture->image), picture->hot_spot.x(), picture->hot_spot.y());
}

}  // namespace varudo
