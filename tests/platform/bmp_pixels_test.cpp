// The pixels of 24-bit BMP files both ways, checked against Qt's own BMP reader: every row
// length the vector steps and the row padding can meet, both row orders, and pages large
// enough to be cut into spans for several threads.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "platform/bmp.h"

namespace varudo {
namespace {

// Pixels that differ in every channel, so that a swapped or shifted byte shows.
QImage patterned(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 s = 0x9E3779B9u ^ quint32(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (s >> 8);
        }
    }
    return image;
}

QImage read_by_qt(const PictureBytes& file) {
    return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
}

TEST(Bmp24Pixels, EveryRowLengthComesBackAsItWent) {
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes;
    for (int w = 1; w <= 21; ++w) sizes.push_back({w, 3});
    sizes.push_back({2051, 1537});  // over three million pixels: rows in spans side by side
    sizes.push_back({3, 1200000});  // many short rows
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const QImage image = patterned(s.width, s.height);
        const PictureBytes file = encode_bmp24(image);
        ASSERT_EQ(file.size(), 54 + qint64(bmp24_row_bytes(s.width)) * s.height);
        // The padding of every row is zero.
        const int pad = bmp24_row_bytes(s.width) - 3 * s.width;
        for (int y = 0; pad && y < s.height; y += std::max(1, s.height / 50)) {
            const char* end = file.constData() + 54 + qint64(y + 1) * bmp24_row_bytes(s.width);
            for (int i = 1; i <= pad; ++i) ASSERT_EQ(end[-i], 0) << "row " << y;
        }
        if (s.height < 100000) EXPECT_EQ(read_by_qt(file), image);
        EXPECT_EQ(load_picture(file), image);
    }
}

TEST(Bmp24Pixels, TopDownRowsBehindAGapReadAsQtReadsThem) {
    for (const int width : {1, 5, 6, 7, 8, 2051}) {
        SCOPED_TRACE(width);
        const int height = width > 100 ? 1100 : 4;
        const QImage image = patterned(width, height);
        const PictureBytes bottom_up = encode_bmp24(image);
        const int row = bmp24_row_bytes(width);
        // A 12-byte gap after the headers, then the rows from the top, no byte after them.
        PictureBytes top_down = bottom_up.left(54) + QByteArray(12, '\x55');
        for (int y = height - 1; y >= 0; --y) top_down += bottom_up.mid(54 + qint64(y) * row, row);
        const std::int32_t offset = 66, negative = -height;
        std::memcpy(top_down.data() + 10, &offset, 4);
        std::memcpy(top_down.data() + 22, &negative, 4);
        EXPECT_EQ(read_by_qt(top_down), image);
        EXPECT_EQ(load_picture(top_down), image);
    }
}

}  // namespace
}  // namespace varudo
