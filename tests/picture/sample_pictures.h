/*
 * Makes repeatable pictures in memory, passes them through Qt's codecs and the file system, and
 * measures how far two of them differ. What goes out as encoded bytes or as a file comes back as
 * 32-bit RGB, ready for an exact comparison or, after lossy storage, for one with a tolerance.
 * Failure shows only in the returned value, such as a null image, an empty array or false. The
 * functions share no state.
 */
#pragma once
// Pictures for the picture tests: scan-like content (gradient, noise, dark strokes) whose
// every pixel is worth checking.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <random>

#include "platform/bmp.h"

namespace varudo::test {

inline QImage scan_like(int width, int height, unsigned seed = 7) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int base = 200 + 40 * x / width - 30 * y / height;
            const bool stroke = (y % 23 < 3 && x % 37 < 30) || (x % 41 == 5);
            const int v = stroke ? 30 : base;
            // The tint can push blue too high: 239 + 19 + 6 = 264 near the top right, where qRgb
            // without the clamp would keep only the low byte, 8.
            line[x] = qRgb(std::clamp(v + noise(rng), 0, 255), std::clamp(v - 10 + noise(rng), 0, 255),
                           std::clamp(v + 20 * x / width + noise(rng), 0, 255));
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Qt detects the format from the content; bytes it cannot decode give a null image.
inline QImage decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

inline QImage decoded_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decoded(file.readAll());
}

inline bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    // One common layout lets a greyscale picture equal an RGB one; the mask below ignores the
    // unused high byte.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if ((p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF)) return false;
    }
    return true;
}

// Mean absolute difference per channel.
inline double mean_difference(const QImage& a, const QImage& b) {
    // Pictures that cannot be compared get a huge value, so a check against an upper limit fails.
    if (a.size() != b.size() || a.isNull()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Two pixels, one of them off by 3 in red and in blue, give 6 / (3 * 2) = 1.
    return sum / (3.0 * a.width() * a.height());
}

// Every entry of a folder, hidden ones included.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array.
inline QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace varudo::test
