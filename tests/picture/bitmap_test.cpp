// The bitmap object: pixels as 0x00BBGGRR, its BMP form and its rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/bitmap.h"
#include "sample_pictures.h"

namespace varudo::test {
namespace {

quint32 le32(const PictureBytes& b, int at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

TEST(BitmapObject, PixelsReadAndSetAs0x00BBGGRR) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(2, 1, qRgb(0x11, 0x22, 0x33));
    BitmapObject bitmap;
    ASSERT_TRUE(bitmap.load(encode_bmp24(image)));
    EXPECT_EQ(bitmap.width(), 3);
    EXPECT_EQ(bitmap.height(), 2);
    EXPECT_EQ(bitmap.pixel(2, 1), 0x00332211);
    EXPECT_EQ(bitmap.pixel(0, 0), 0);

    bitmap.set_pixel(0, 1, 0x00CCBBAA);
    EXPECT_EQ(bitmap.pixel(0, 1), 0x00CCBBAA);
    EXPECT_EQ(bitmap.image().pixel(0, 1) & 0xFFFFFF, qRgb(0xAA, 0xBB, 0xCC) & 0xFFFFFF);
    bitmap.set_pixel(1, 0, 0x7F010203);  // the high byte is not a colour
    EXPECT_EQ(bitmap.pixel(1, 0), 0x00010203);
}

TEST(BitmapObject, PixelsOutsideReadZeroAndIgnoreWrites) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(9, 9, 9));
    BitmapObject bitmap(image);
    const QPoint outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {-100, 50}};
    for (const QPoint p : outside) {
        EXPECT_EQ(bitmap.pixel(p.x(), p.y()), 0) << p.x() << "," << p.y();
        bitmap.set_pixel(p.x(), p.y(), 0xFFFFFF);
    }
    EXPECT_TRUE(same_pixels(bitmap.image(), image));
}

TEST(BitmapObject, GivesItselfBackAsA24BitBmpOfTheSamePixels) {
    const QImage source = scan_like(5, 3);  // rows of 15 bytes padded to 16
    BitmapObject bitmap;
    ASSERT_TRUE(bitmap.load(encoded(source, "png")));
    bitmap.set_pixel(4, 2, colour_rgb(1, 2, 3));
    const PictureBytes bmp = bitmap.to_bytes();
    ASSERT_EQ(bmp.size(), 54 + 16 * 3);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(le32(bmp, 2), quint32(bmp.size()));
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), 5u);
    EXPECT_EQ(le32(bmp, 22), 3u);  // positive: rows bottom-up
    EXPECT_EQ(le32(bmp, 28) & 0xFFFF, 24u);
    EXPECT_EQ(le32(bmp, 30), 0u);
    EXPECT_EQ(le32(bmp, 34), 48u);
    // The bottom-right pixel is the last one of the first stored row: blue, green, red.
    EXPECT_EQ(uchar(bmp[54 + 12]), 3);
    EXPECT_EQ(uchar(bmp[54 + 13]), 2);
    EXPECT_EQ(uchar(bmp[54 + 14]), 1);

    BitmapObject again;
    ASSERT_TRUE(again.load(bmp));
    EXPECT_TRUE(same_pixels(again.image(), bitmap.image()));
}

TEST(BitmapObject, UndecodableBytesLeaveItEmpty) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("BM garbage"), encoded(scan_like(9, 9), "png").left(30)}) {
        BitmapObject bitmap;
        ASSERT_TRUE(bitmap.load(encoded(scan_like(4, 4), "png")));
        EXPECT_FALSE(bitmap.load(bytes));
        EXPECT_TRUE(bitmap.empty());
        EXPECT_EQ(bitmap.width(), 0);
        EXPECT_EQ(bitmap.height(), 0);
        EXPECT_EQ(bitmap.pixel(0, 0), 0);
        bitmap.set_pixel(0, 0, 1);
        EXPECT_TRUE(bitmap.to_bytes().isEmpty());
        EXPECT_TRUE(bitmap.rotated(90, kWhite)->empty());
    }
}

// Where pixel (x, y) of a w x h picture lands after a counterclockwise quarter turn q.
QPoint quarter_turned(int x, int y, int w, int h, int q) {
    switch (q) {
    case 1: return {y, w - 1 - x};
    case 2: return {w - 1 - x, h - 1 - y};
    case 3: return {h - 1 - y, x};
    default: return {x, y};
    }
}

TEST(BitmapObject, QuarterTurnsMoveEveryPixelExactly) {
    const QImage source = scan_like(7, 4);
    const BitmapObject bitmap(source);
    struct Case {
        double degrees;
        int quarters;
    };
    const Case cases[] = {{0, 0},   {90, 1},  {180, 2},  {270, 3},        {360, 0},
                          {-90, 3}, {450, 1}, {-180, 2}, {90.00000001, 1}};
    for (const Case c : cases) {
        const auto turned = bitmap.rotated(c.degrees, 0x0000FF);
        const bool sideways = c.quarters % 2 == 1;
        ASSERT_EQ(turned->width(), sideways ? 4 : 7) << c.degrees;
        ASSERT_EQ(turned->height(), sideways ? 7 : 4) << c.degrees;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) {
                const QPoint to = quarter_turned(x, y, 7, 4, c.quarters);
                ASSERT_EQ(turned->pixel(to.x(), to.y()), bitmap.pixel(x, y)) << c.degrees << " at " << x << "," << y;
            }
    }
    // The source is not changed by turning it.
    EXPECT_TRUE(same_pixels(bitmap.image(), source));
}

TEST(BitmapObject, FreeAngleEnlargesToTheBoundingBoxAndFills) {
    // A black 100 x 50 picture with its top-left 30 x 20 corner red.
    QImage source(100, 50, QImage::Format_RGB32);
    source.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) source.setPixel(x, y, qRgb(255, 0, 0));
    const BitmapObject bitmap(source);
    const Colour fill = colour_rgb(0, 200, 0);
    struct Case {
        double degrees;
        int width;
        int height;
    };
    for (const Case c :
         {Case{30, 112, 93}, Case{45, 106, 106}, Case{-30, 112, 93}, Case{390, 112, 93}, Case{10, 107, 67}}) {
        const auto turned = bitmap.rotated(c.degrees, fill);
        EXPECT_EQ(turned->width(), c.width) << c.degrees;
        EXPECT_EQ(turned->height(), c.height) << c.degrees;
        // The four corners lie outside the turned picture.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(c.width - 1, 0), QPoint(0, c.height - 1), QPoint(c.width - 1, c.height - 1)})
            EXPECT_EQ(turned->pixel(p.x(), p.y()), fill) << c.degrees;
        EXPECT_EQ(turned->pixel(c.width / 2, c.height / 2), 0) << c.degrees;
    }
    // Counterclockwise: the red corner's centre (15, 10), 35 left of and 15 above the
    // centre, goes to about (18, 51) of the 112 x 93 box; turned clockwise it would be
    // near (33, 16), which is outside the picture.
    const auto ccw = bitmap.rotated(30, fill);
    EXPECT_EQ(ccw->pixel(18, 51), colour_rgb(255, 0, 0));
    EXPECT_EQ(ccw->pixel(33, 16), fill);
}

}  // namespace
}  // namespace varudo::test
