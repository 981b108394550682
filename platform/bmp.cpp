#include "bmp.h"

#include <QFile>
#include <QImageReader>
#include <cstdint>
#include <cstring>

namespace varudo {

namespace {
void put32(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char((v >> 24) & 0xFF);
}
void put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
}  // namespace

PictureBytes encode_bmp24(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int row = bmp24_row_bytes(w);
    const qint64 image_size = qint64(row) * h;
    PictureBytes out(54 + image_size, '\0');
    char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, quint32(54 + image_size));
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, quint32(w));
    put32(p + 22, quint32(h));
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 30, 0);
    put32(p + 34, quint32(image_size));
    put32(p + 38, 3780);  // 96 dpi in pixels per metre
    put32(p + 42, 3780);
    for (int y = 0; y < h; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* dst = reinterpret_cast<unsigned char*>(p + 54 + qint64(h - 1 - y) * row);
        for (int x = 0; x < w; ++x) {
            const QRgb c = src[x];
            dst[0] = uchar(qBlue(c));
            dst[1] = uchar(qGreen(c));
            dst[2] = uchar(qRed(c));
            dst += 3;
        }
    }
    return out;
}

namespace {
quint32 get32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 get16(const uchar* p) { return quint16(p[0] | p[1] << 8); }

// Uncompressed 24-bit BMP files (every scanned page and snapshot) are read directly, row by
// row; anything else goes to the general readers. A null image means "not this form".
QImage decode_bmp24(const PictureBytes& bytes) {
    if (bytes.size() < 54) return {};
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    if (p[0] != 'B' || p[1] != 'M') return {};
    const quint32 offset = get32(p + 10);
    const quint32 header = get32(p + 14);
    const qint32 w = qint32(get32(p + 18));
    const qint32 h_signed = qint32(get32(p + 22));
    if (header != 40 || get16(p + 26) != 1 || get16(p + 28) != 24 || get32(p + 30) != 0) return {};
    if (w <= 0 || h_signed == 0 || h_signed == INT32_MIN || w > 100000) return {};
    const bool bottom_up = h_signed > 0;
    const qint64 h = bottom_up ? h_signed : -qint64(h_signed);
    if (h > 100000) return {};
    const qint64 row = bmp24_row_bytes(w);
    if (offset < 54 || qint64(offset) + row * h > bytes.size()) return {};
    if (qint64(w) * h * 4 > qint64(1024) * 1024 * 1024) return {};
    QImage image(w, int(h), QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (qint64 y = 0; y < h; ++y) {
        const uchar* src = p + offset + (bottom_up ? (h - 1 - y) : y) * row;
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint32 x = 0; x < w; ++x, src += 3) dst[x] = 0xFF000000u | quint32(src[2]) << 16 | quint32(src[1]) << 8 | src[0];
    }
    return image;
}
}  // namespace

QImage load_picture(const PictureBytes& bytes) {
    if (QImage fast = decode_bmp24(bytes); !fast.isNull()) return fast;
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

void allow_large_pictures() { QImageReader::setAllocationLimit(1024); }

QImage load_picture_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return load_picture(file.readAll());
}

}  // namespace varudo
