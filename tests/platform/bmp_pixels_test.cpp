// The pixels of 24-bit BMP files both ways, checked against Qt's own BMP reader: every row
// length the vector steps and the row padding can meet, both row orders, and pages large
// enough to be cut into spans for several threads.
#include <gtest/gtest.h>

#include <string>

#include <QImage>
#include <cstring>
#include <vector>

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

TEST(Bmp24Shrink, EachPixelIsTheMeanOfItsBlock) {
    // 2 x 2 blocks of one colour each come out as that colour.
    QImage blocks(6, 4, QImage::Format_RGB32);
    const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                {qRgb(1, 2, 3), qRgb(250, 128, 7), qRgb(255, 255, 255)}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) blocks.setPixel(x, y, colours[y / 2][x / 2]);
    const QImage shrunk = shrink_bmp24(encode_bmp24(blocks), QSize(3, 2));
    ASSERT_EQ(shrunk.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(shrunk.pixel(x, y), colours[y][x] | 0xFF000000u) << x << "," << y;

    // Means are rounded, a half up.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(1, 3, 255));
    EXPECT_EQ(shrink_bmp24(encode_bmp24(two), QSize(1, 1)).pixel(0, 0), qRgb(1, 2, 128));
}

TEST(Bmp24Shrink, UnevenBlocksStayCloseToQtsSmoothScaling) {
    // A page-like picture shrunk by a factor that does not divide it: a slow gradient with a
    // dark block, as a thumbnail of a page shows it.
    QImage page(2483, 3511, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) row[x] = qRgb(255 - x / 20, 240 - y / 30, (x + y) / 40);
    }
    for (int y = 1000; y < 1500; ++y)
        for (int x = 700; x < 1300; ++x) page.setPixel(x, y, qRgb(20, 30, 40));
    const QSize fit = page.size().scaled(304, 392, Qt::KeepAspectRatio);
    const QImage ours = shrink_bmp24(encode_bmp24(page), fit);
    const QImage qt = page.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(ours.size(), qt.size());
    double total = 0;
    int worst = 0;
    for (int y = 0; y < fit.height(); ++y) {
        for (int x = 0; x < fit.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            total += d;
            worst = std::max(worst, d);
        }
    }
    EXPECT_LT(total / (fit.width() * fit.height()), 1.5);
    EXPECT_LT(worst, 3 * 255 / 2);  // only at the block's edges, where one blends it and the other does not
}

// A picture's rows one at a time are the rows of its file, in every format the scanner hands
// pages over in and in others, at widths around the vector steps.
TEST(Bmp24Rows, RowOfAnyPictureIsTheRowOfItsFile) {
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                      QImage::Format_Grayscale8, QImage::Format_RGB16};
    for (const QImage::Format format : formats) {
        for (const int width : {1, 3, 5, 6, 7, 15, 16, 17, 33, 50}) {
            SCOPED_TRACE(std::to_string(int(format)) + " " + std::to_string(width));
            const QImage picture = patterned(width, 3).convertToFormat(format);
            const PictureBytes file = encode_bmp24(picture);
            const int row = bmp24_row_bytes(width);
            for (int y = 0; y < 3; ++y) {
                QByteArray ours(row, char(0x5A));
                encode_bmp24_row(picture, y, reinterpret_cast<uchar*>(ours.data()));
                EXPECT_EQ(ours, file.mid(54 + (2 - y) * row, row)) << y;
            }
        }
    }
}

// A picture shrinks to the same pixels as its file, and as itself converted to 32-bit pixels
// first, whatever its format and however long its rows are in memory (a scanner's rows may
// run past the last pixel), and is refused for the same sizes.
TEST(Bmp24Shrink, PictureShrinksAsItsFileDoes) {
    struct Case {
        const char* name;
        QSize picture, target;
        QImage::Format format;
        int row_gap;  // bytes past each row's pixels, in a read-only picture over memory of the caller's
    };
    const Case cases[] = {
        {"blocks that divide evenly", {12, 8}, {3, 2}, QImage::Format_RGB32, 0},
        {"blocks cut at whole pixels", {37, 23}, {5, 4}, QImage::Format_RGB32, 0},
        {"to one pixel", {9, 7}, {1, 1}, QImage::Format_RGB32, 0},
        {"at its own size", {8, 6}, {8, 6}, QImage::Format_RGB32, 0},
        {"a picture with alpha", {13, 11}, {4, 3}, QImage::Format_ARGB32, 0},
        {"larger than the picture", {8, 6}, {9, 6}, QImage::Format_RGB32, 0},
        {"empty size", {8, 6}, {0, 2}, QImage::Format_RGB32, 0},
        {"colour rows red first, odd width", {37, 23}, {5, 4}, QImage::Format_RGB888, 0},
        {"colour rows red first, to one pixel", {9, 7}, {1, 1}, QImage::Format_RGB888, 0},
        {"colour rows red first, at its own size", {7, 5}, {7, 5}, QImage::Format_RGB888, 0},
        {"colour rows past their pixels", {31, 17}, {6, 5}, QImage::Format_RGB888, 7},
        {"colour rows larger than the target", {8, 6}, {8, 7}, QImage::Format_RGB888, 0},
        {"grey rows, odd width", {37, 23}, {5, 4}, QImage::Format_Grayscale8, 0},
        {"grey rows past their pixels", {29, 19}, {4, 6}, QImage::Format_Grayscale8, 3},
        {"grey rows at their own size", {5, 3}, {5, 3}, QImage::Format_Grayscale8, 0},
        {"a colour page cut into spans", {1241, 1753}, {277, 392}, QImage::Format_RGB888, 5},
        {"a grey page cut into spans", {1241, 1753}, {277, 392}, QImage::Format_Grayscale8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage own = patterned(c.picture.width(), c.picture.height()).convertToFormat(c.format);
        std::vector<uchar> memory;
        QImage picture = own;
        if (c.row_gap > 0) {
            const qsizetype row = own.bytesPerLine() + c.row_gap;
            memory.assign(size_t(row * own.height()), uchar(0xA5));
            for (int y = 0; y < own.height(); ++y)
                std::memcpy(memory.data() + row * y, own.constScanLine(y), size_t(own.width() * own.depth() / 8));
            picture = QImage(static_cast<const uchar*>(memory.data()), own.width(), own.height(), row, c.format);
            ASSERT_EQ(picture, own);
        }
        const QImage from_file = shrink_bmp24(encode_bmp24(picture), c.target);
        EXPECT_EQ(shrink_picture(picture, c.target), from_file);
        EXPECT_EQ(shrink_picture(picture.convertToFormat(QImage::Format_RGB32), c.target), from_file);
    }
    EXPECT_TRUE(shrink_picture(QImage(), QSize(1, 1)).isNull());
}

TEST(Bmp24Shrink, RefusesWhatItCannotShrink) {
    const PictureBytes file = encode_bmp24(patterned(8, 6));
    EXPECT_TRUE(shrink_bmp24(PictureBytes("not a picture"), QSize(2, 2)).isNull());
    EXPECT_TRUE(shrink_bmp24(file, QSize(0, 2)).isNull());
    EXPECT_TRUE(shrink_bmp24(file, QSize(9, 6)).isNull());
    EXPECT_TRUE(shrink_bmp24(file, QSize(8, 7)).isNull());
    EXPECT_EQ(shrink_bmp24(file, QSize(8, 6)), load_picture(file));
}

}  // namespace
}  // namespace varudo
