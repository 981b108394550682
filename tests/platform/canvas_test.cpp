// The drawing canvas: transparent and stretched drawing, resizing, and its BMP snapshot.
#include <gtest/gtest.h>

#include <QImage>
#include <QtEndian>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/bmp.h"
#include "platform/canvas.h"

using namespace varudo;

namespace {

QImage row_of(const std::vector<QRgb>& pixels) {
    QImage image(int(pixels.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < int(pixels.size()); ++x) image.setPixel(x, 0, pixels[size_t(x)]);
    return image;
}

std::vector<QRgb> pixels_of(const QImage& image, int y = 0) {
    std::vector<QRgb> out;
    for (int x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y) | 0xFF000000);
    return out;
}

quint32 u32_at(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16_at(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

const QRgb kRed = qRgb(200, 0, 0);
const QRgb kWhiteRgb = qRgb(255, 255, 255);
const QRgb kNearWhite = qRgb(254, 255, 255);
const QRgb kBlue = qRgb(0, 0, 200);
const QRgb kGreen = qRgb(0, 180, 0);

struct TransparentCase {
    const char* name;
    std::optional<Colour> transparent;
    std::vector<QRgb> expected;  // over a red canvas, the picture white, near-white, blue, green
};

const TransparentCase kTransparent[] = {
    {"opaque_draws_every_pixel", std::nullopt, {kWhiteRgb, kNearWhite, kBlue, kGreen}},
    {"white_keeps_canvas_below_but_not_near_white", kWhite, {kRed, kNearWhite, kBlue, kGreen}},
    {"green_as_key", colour_rgb(0, 180, 0), {kWhiteRgb, kNearWhite, kBlue, kRed}},
    {"high_byte_of_key_ignored", Colour(0x7FC80000), {kWhiteRgb, kNearWhite, kRed, kGreen}},
    {"colour_absent_from_picture", colour_rgb(1, 2, 3), {kWhiteRgb, kNearWhite, kBlue, kGreen}},
};

class TransparentDrawing : public ::testing::TestWithParam<TransparentCase> {};

TEST_P(TransparentDrawing, OnlyExactKeyColourLeavesCanvas) {
    const TransparentCase& c = GetParam();
    Canvas canvas(nullptr, QColor(kRed));
    canvas.resize(4, 1);
    canvas.clear();
    canvas.draw_picture(row_of({kWhiteRgb, kNearWhite, kBlue, kGreen}), 0, 0, 4, 1, c.transparent);
    EXPECT_EQ(pixels_of(canvas.image()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Canvas, TransparentDrawing, ::testing::ValuesIn(kTransparent),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, PageDrawnWithAKeyLeavesExactlyTheKeyedPixels) {
    // A page-sized picture drawn in part past the canvas's edges, in rows of a length that
    // leaves a remainder after every four pixels: the key colour (whatever the pixel's high
    // byte) leaves the canvas as it was; every other pixel lands opaque.
    constexpr int kW = 1501, kH = 1403;
    Canvas canvas(nullptr, QColor(kRed));
    canvas.resize(kW, kH);
    canvas.clear();
    QImage page(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            const int pick = (x * 7 + y * 3) % 5;
            row[x] = pick == 0   ? (kBlue & 0xFFFFFF) | (quint32(x) << 24)
                     : pick == 1 ? kBlue + 1
                                 : qRgb(x % 256, y % 256, 9);
        }
    }
    canvas.draw_picture(page, -3, 2, kW, kH, colour_rgb(0, 0, 200));
    const QImage& drawn = canvas.image();
    int mismatches = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int px = x + 3, py = y - 2;  // the picture's pixel drawn here
            QRgb expected = kRed;
            if (px < kW && py >= 0) {
                const QRgb p = page.pixel(px, py);
                if ((p & 0xFFFFFF) != (kBlue & 0xFFFFFF)) expected = p | 0xFF000000;
            }
            if ((drawn.pixel(x, y) | 0xFF000000) != expected) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Canvas, StretchedPictureFillsItsRectangle) {
    Canvas canvas(nullptr, Qt::white);
    canvas.resize(6, 5);
    QImage quarters(2, 2, QImage::Format_RGB32);
    quarters.setPixel(0, 0, kRed);
    quarters.setPixel(1, 0, kBlue);
    quarters.setPixel(0, 1, kGreen);
    quarters.setPixel(1, 1, qRgb(10, 20, 30));
    canvas.draw_picture(quarters, 1, 1, 4, 4);
    const QImage& image = canvas.image();
    ASSERT_EQ(image.size(), QSize(6, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            QRgb expected = kWhiteRgb;
            if (x >= 1 && x < 5 && y >= 1) expected = quarters.pixel((x - 1) / 2, (y - 1) / 2);
            EXPECT_EQ(image.pixel(x, y) | 0xFF000000, expected | 0xFF000000) << x << "," << y;
        }
    }
}

TEST(Canvas, PictureReachingPastTheEdgesIsCut) {
    Canvas canvas(nullptr, Qt::white);
    canvas.resize(3, 1);
    canvas.draw_picture(row_of({kRed, kBlue, kGreen, kRed, kBlue}), -1, 0, 5, 1);
    EXPECT_EQ(pixels_of(canvas.image()), (std::vector<QRgb>{kBlue, kGreen, kRed}));
    canvas.draw_picture(row_of({kGreen}), 5, 0, 1, 1);  // wholly outside: nothing changes
    canvas.draw_picture(QImage(), 0, 0, 3, 1);          // no picture: nothing changes
    canvas.draw_picture(row_of({kGreen}), 0, 0, 0, 1);  // empty rectangle
    EXPECT_EQ(pixels_of(canvas.image()), (std::vector<QRgb>{kBlue, kGreen, kRed}));
}

TEST(Canvas, ResizeKeepsSharedAreaAndFillsTheRest) {
    Canvas canvas(nullptr, QColor(kRed));
    canvas.resize(4, 4);
    canvas.clear();
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(kBlue);
    canvas.draw_picture(blue, 0, 0, 4, 4);
    canvas.resize(2, 6);
    canvas.show();  // a shown canvas gets its resize at once
    const QImage& image = canvas.image();
    ASSERT_EQ(image.size(), QSize(2, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(image.pixel(x, y) | 0xFF000000, (y < 4 ? kBlue : kRed) | 0xFF000000) << x << "," << y;
        }
    }
    canvas.resize(3, 2);
    EXPECT_EQ(canvas.image().size(), QSize(3, 2));
    EXPECT_EQ(pixels_of(canvas.image(), 1), (std::vector<QRgb>{kBlue, kBlue, kRed}));
}

// A picture as large as the canvas is taken whole; the canvas and the picture it was given
// stay apart from then on, whichever of them is drawn on or changed.
TEST(Canvas, WholeCanvasPictureStaysApartFromTheCanvas) {
    Canvas canvas(nullptr, QColor(kRed));
    canvas.resize(3, 2);
    canvas.clear();
    QImage page(3, 2, QImage::Format_RGB32);
    page.fill(kBlue);
    canvas.draw_picture(page, 0, 0, 3, 2);
    EXPECT_EQ(canvas.image(), page);

    canvas.draw_line(QPoint(0, 0), QPoint(2, 0));
    canvas.draw_picture(row_of({kGreen}), 2, 1, 1, 1);
    EXPECT_EQ(pixels_of(page, 0), std::vector<QRgb>(3, kBlue | 0xFF000000));
    EXPECT_EQ(pixels_of(page, 1), std::vector<QRgb>(3, kBlue | 0xFF000000));
    EXPECT_EQ(pixels_of(canvas.image(), 1), (std::vector<QRgb>{kBlue, kBlue, kGreen}));

    QImage second(3, 2, QImage::Format_RGB32);
    second.fill(kGreen);
    canvas.draw_picture(second, 0, 0, 3, 2);
    second.setPixel(0, 0, kRed);
    EXPECT_EQ(pixels_of(canvas.image(), 0), std::vector<QRgb>(3, kGreen | 0xFF000000));
    EXPECT_EQ(load_picture(canvas.snapshot()).pixel(0, 0) | 0xFF000000, kGreen | 0xFF000000);

    // A resize keeps what the two sizes share, as after any drawing.
    canvas.resize(4, 2);
    EXPECT_EQ(pixels_of(canvas.image(), 1), (std::vector<QRgb>{kGreen, kGreen, kGreen, kRed}));
    EXPECT_EQ(pixels_of(second, 1), std::vector<QRgb>(3, kGreen | 0xFF000000));

    // Cleared, the canvas is its background again and the picture it had taken keeps its own.
    QImage third(4, 2, QImage::Format_RGB32);
    third.fill(kBlue);
    canvas.draw_picture(third, 0, 0, 4, 2);
    canvas.clear();
    EXPECT_EQ(pixels_of(canvas.image(), 0), std::vector<QRgb>(4, kRed | 0xFF000000));
    EXPECT_EQ(pixels_of(third, 0), std::vector<QRgb>(4, kBlue | 0xFF000000));
}

// A canvas with nothing drawn on it since its last clear shows, resizes and gives its pixels
// like one that was drawn on: the background it was cleared with everywhere, and a background
// set afterwards only on what a resize adds.
TEST(Canvas, BlankCanvasShowsAndKeepsTheColourItWasClearedWith) {
    Canvas canvas(nullptr, QColor(kRed));
    canvas.resize(6, 4);
    canvas.show();
    const QImage shown = canvas.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(6, 4));
    EXPECT_EQ(pixels_of(shown, 3), std::vector<QRgb>(6, kRed | 0xFF000000));

    canvas.resize(3, 3);
    canvas.clear();
    canvas.set_background(QColor(kBlue));
    canvas.resize(5, 3);
    EXPECT_EQ(pixels_of(canvas.image(), 2), (std::vector<QRgb>{kRed, kRed, kRed, kBlue, kBlue}));
    EXPECT_EQ(pixels_of(canvas.grab().toImage(), 0), (std::vector<QRgb>{kRed, kRed, kRed, kBlue, kBlue}));

    // Cleared again, the whole canvas takes the new background, on screen and in its pixels.
    canvas.clear();
    canvas.resize(4, 2);
    EXPECT_EQ(pixels_of(canvas.grab().toImage(), 1), std::vector<QRgb>(4, kBlue | 0xFF000000));
    EXPECT_EQ(pixels_of(canvas.image(), 1), std::vector<QRgb>(4, kBlue | 0xFF000000));
    EXPECT_EQ(load_picture(canvas.snapshot()).size(), QSize(4, 2));
}

// A canvas that was never shown (a hidden tab, a window not yet open) still draws, resizes
// and gives its snapshot at its current size.
// Pixels no memory can hold (a canvas, or the stretched copy of a picture, of a petabyte):
// the canvas holds none or draws nothing, with or without a transparent colour, and never
// writes through a null picture; at a size that fits it draws again.
TEST(Canvas, PixelsNoMemoryHoldsAreNotDrawnThrough) {
    const int huge = 16777215;  // the largest size a widget takes
    const QImage picture = row_of({kRed, kRed});
    struct Case {
        const char* name;
        QSize canvas;
        std::optional<Colour> key;
    };
    const Case cases[] = {
        {"canvas larger than memory, drawn plainly", QSize(huge, huge), std::nullopt},
        {"canvas larger than memory, drawn with a key", QSize(huge, huge), kWhite},
        {"stretched copy larger than memory", QSize(10, 10), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.resize(4, 4);
        canvas.draw_picture(picture, 0, 0, 4, 4);  // pixels of its own, to be kept on resizing
        canvas.resize(c.canvas);
        canvas.draw_picture(picture, 0, 0, huge, huge, c.key);
        const bool none = c.canvas.width() == huge;
        EXPECT_EQ(canvas.image().isNull(), none);
        EXPECT_EQ(canvas.snapshot().isEmpty(), none);
        if (!none) EXPECT_EQ(canvas.image().pixel(0, 0) | 0xFF000000, kRed);  // as the first drawing left it
        canvas.resize(3, 2);
        canvas.draw_picture(picture, 0, 0, 3, 2);
        EXPECT_EQ(canvas.image().size(), QSize(3, 2));
        EXPECT_EQ(canvas.image().pixel(2, 1) | 0xFF000000, kRed);
    }
}

TEST(Canvas, HiddenCanvasResizesDrawsAndSnapshots) {
    Canvas canvas(nullptr, Qt::white);
    canvas.resize(5, 3);
    canvas.draw_picture(row_of({kRed}), 4, 2, 1, 1);
    ASSERT_FALSE(canvas.isVisible());
    const QImage back = load_picture(canvas.snapshot());
    ASSERT_EQ(back.size(), QSize(5, 3));
    EXPECT_EQ(back.pixel(4, 2) | 0xFF000000, kRed | 0xFF000000);
    EXPECT_EQ(back.pixel(0, 0) | 0xFF000000, kWhiteRgb | 0xFF000000);

    canvas.resize(7, 2);
    EXPECT_EQ(canvas.image().size(), QSize(7, 2));
    EXPECT_EQ(load_picture(canvas.snapshot()).size(), QSize(7, 2));
}

// A picture shown as a whole canvas: the canvas takes its size and pixels, drawing on either
// afterwards leaves the other as it was, and a resize keeps the shared area.
TEST(Canvas, ShownPictureIsTheWholeContentUntilDrawnOn) {
    QImage picture(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) picture.setPixel(x, y, qRgb(10 * x, 20 * y, 7));
    const QImage kept = picture.copy();
    Canvas canvas(nullptr, Qt::white);
    canvas.resize(9, 9);
    canvas.draw_picture(row_of({kRed, kRed}), 0, 0, 2, 1);
    canvas.show_picture(picture);
    ASSERT_EQ(canvas.size(), QSize(4, 3));
    EXPECT_EQ(canvas.image(), kept);
    EXPECT_EQ(load_picture(canvas.snapshot()), kept);

    canvas.draw_picture(row_of({kRed}), 1, 1, 1, 1);
    EXPECT_EQ(picture, kept);
    EXPECT_EQ(pixels_of(canvas.image(), 1)[1], kRed | 0xFF000000);
    picture.setPixel(3, 2, kRed);
    EXPECT_EQ(pixels_of(canvas.image(), 2)[3], kept.pixel(3, 2) | 0xFF000000);

    canvas.resize(5, 3);
    EXPECT_EQ(pixels_of(canvas.image(), 0), (std::vector<QRgb>{kept.pixel(0, 0), kept.pixel(1, 0), kept.pixel(2, 0),
                                                               kept.pixel(3, 0), kWhiteRgb | 0xFF000000}));

    // No pixels: blank, at the size of nothing (one pixel, as every canvas keeps).
    canvas.show_picture(QImage());
    EXPECT_EQ(canvas.size(), QSize(0, 0));
    EXPECT_EQ(pixels_of(canvas.image()), (std::vector<QRgb>{kWhiteRgb | 0xFF000000}));
}

// A page as a scanner hands it over, in each form it comes in: its own pixels (some in rows
// longer than the pixels, some in memory the program may only read) become the canvas's whole
// content as they are. The canvas paints them, gives them as 32-bit pixels and as a snapshot
// equal to their conversion, keeps its size's pixels on a resize, and draws on pixels of its
// own, leaving the page and the memory under it as they were.
TEST(Canvas, PageTakenWholeInItsOwnFormat) {
    struct Case {
        const char* name;
        QImage::Format format;
        int row_gap;     // bytes past each row's pixels
        bool read_only;  // over memory of the caller's that the canvas must not write
        bool shown;      // taken by show_picture rather than drawn over the whole canvas
    };
    const Case cases[] = {
        {"32-bit pixels", QImage::Format_RGB32, 0, false, false},
        {"colour rows red first", QImage::Format_RGB888, 0, false, false},
        {"grey rows", QImage::Format_Grayscale8, 0, false, false},
        {"colour rows past their pixels, read-only", QImage::Format_RGB888, 5, true, false},
        {"grey rows past their pixels, read-only", QImage::Format_Grayscale8, 3, true, false},
        {"32-bit pixels, read-only", QImage::Format_RGB32, 0, true, false},
        {"colour rows read-only, shown as a whole", QImage::Format_RGB888, 2, true, true},
        {"grey rows shown as a whole", QImage::Format_Grayscale8, 0, false, true},
    };
    constexpr int kW = 37, kH = 41;
    QImage pattern(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pattern.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage own = pattern.convertToFormat(c.format);
        const qsizetype row = own.width() * own.depth() / 8 + c.row_gap;
        std::vector<uchar> memory(size_t(row * kH), uchar(0xA5));
        for (int y = 0; y < kH; ++y)
            std::memcpy(memory.data() + row * y, own.constScanLine(y), size_t(row - c.row_gap));
        const std::vector<uchar> memory_before = memory;
        QImage page = c.read_only ? QImage(static_cast<const uchar*>(memory.data()), kW, kH, row, c.format)
                                  : QImage(memory.data(), kW, kH, row, c.format).copy();
        ASSERT_EQ(page, own);
        const QImage page_before = page.copy();
        const QImage expected = own.convertToFormat(QImage::Format_RGB32);

        Canvas canvas(nullptr, QColor(kRed));
        canvas.resize(kW, kH);
        canvas.show();
        if (c.shown) {
            canvas.show_picture(page);
        } else {
            canvas.draw_picture(page, 0, 0, kW, kH);
        }
        // Held as given: the same pixels, not a conversion of them, also once painted.
        EXPECT_EQ(canvas.content().constBits(), page.constBits());
        EXPECT_EQ(canvas.content().format(), c.format);
        EXPECT_EQ(canvas.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
        // A part of it, as a window shows a part of a page scrolled into view.
        EXPECT_EQ(canvas.grab(QRect(5, 7, 19, 23)).toImage().convertToFormat(QImage::Format_RGB32),
                  expected.copy(5, 7, 19, 23));
        Canvas other(nullptr, Qt::white);
        other.resize(10, 6);
        other.copy_from(canvas, QRect(4, 3, 10, 6), QPoint(0, 0));
        EXPECT_EQ(other.image(), expected.copy(4, 3, 10, 6));
        EXPECT_EQ(canvas.content().format(), c.format);
        EXPECT_EQ(load_picture(canvas.snapshot()), expected);
        EXPECT_EQ(canvas.image().format(), QImage::Format_RGB32);
        EXPECT_EQ(canvas.image(), expected);
        EXPECT_EQ(canvas.content().format(), QImage::Format_RGB32);  // converted once, and kept

        // Drawn on, the canvas has pixels of its own; the page stays as it was.
        canvas.draw_text(QPoint(10, 2), QStringLiteral("页"));
        canvas.draw_line(QPoint(0, 0), QPoint(kW - 1, 0));
        canvas.draw_picture(row_of({kBlue}), 3, 5, 1, 1);
        EXPECT_EQ(page, page_before);
        EXPECT_TRUE(memory == memory_before);
        EXPECT_EQ(pixels_of(canvas.image(), 0), std::vector<QRgb>(kW, qRgb(0, 0, 0)));
        EXPECT_EQ(canvas.image().pixel(3, 5) | 0xFF000000, kBlue);
        EXPECT_EQ(pixels_of(canvas.image(), kH - 1), pixels_of(expected, kH - 1));

        // Taken again and resized before any conversion: the rows kept are the page's, whatever
        // its format, and the column added is the background.
        canvas.draw_picture(page, 0, 0, kW, kH);
        canvas.resize(kW + 1, kH);
        std::vector<QRgb> last_row = pixels_of(expected, kH - 1);
        last_row.push_back(kRed);
        EXPECT_EQ(pixels_of(canvas.image(), kH - 1), last_row);
        EXPECT_EQ(page, page_before);
        EXPECT_TRUE(memory == memory_before);

        // Cleared, the canvas lets the page go and is its background again.
        canvas.resize(kW, kH);
        canvas.draw_picture(page, 0, 0, kW, kH);
        canvas.clear();
        EXPECT_EQ(pixels_of(canvas.image(), 3), std::vector<QRgb>(kW, kRed));
        EXPECT_EQ(page, page_before);
        EXPECT_TRUE(memory == memory_before);
    }
}

class SnapshotLayout : public ::testing::TestWithParam<int> {};

// The snapshot's header and rows, byte by byte: rows bottom-up, blue-green-red, each row
// padded with zeros to a multiple of four bytes.
TEST_P(SnapshotLayout, HeaderRowsAndPadding) {
    const int width = GetParam();
    const int height = 3;
    Canvas canvas(nullptr, Qt::white);
    canvas.resize(width, height);
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(10 + x, 100 + y, 200 + x + y));
    }
    canvas.draw_picture(picture, 0, 0, width, height);
    const QByteArray bmp = canvas.snapshot();

    const int row = ((width * 3 + 3) / 4) * 4;
    const int image_size = row * height;
    ASSERT_EQ(bmp.size(), 54 + image_size);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(u32_at(bmp, 2), quint32(54 + image_size));  // file size
    EXPECT_EQ(u32_at(bmp, 6), 0u);                        // reserved
    EXPECT_EQ(u32_at(bmp, 10), 54u);                      // pixel offset
    EXPECT_EQ(u32_at(bmp, 14), 40u);                      // information header size
    EXPECT_EQ(qint32(u32_at(bmp, 18)), width);
    EXPECT_EQ(qint32(u32_at(bmp, 22)), height);  // positive: bottom-up
    EXPECT_EQ(u16_at(bmp, 26), 1);               // planes
    EXPECT_EQ(u16_at(bmp, 28), 24);              // bits per pixel
    EXPECT_EQ(u32_at(bmp, 30), 0u);              // no compression
    EXPECT_EQ(u32_at(bmp, 34), quint32(image_size));
    EXPECT_EQ(u32_at(bmp, 46), 0u);  // colours used
    EXPECT_EQ(u32_at(bmp, 50), 0u);  // important colours

    for (int y = 0; y < height; ++y) {
        const int start = 54 + (height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            const int at = start + x * 3;
            EXPECT_EQ(uchar(bmp[at]), 200 + x + y) << x << "," << y;  // blue
            EXPECT_EQ(uchar(bmp[at + 1]), 100 + y) << x << "," << y;  // green
            EXPECT_EQ(uchar(bmp[at + 2]), 10 + x) << x << "," << y;   // red
        }
        for (int pad = start + width * 3; pad < start + row; ++pad) EXPECT_EQ(bmp[pad], '\0') << "row " << y;
    }
    EXPECT_EQ(load_picture(bmp), picture);
}

INSTANTIATE_TEST_SUITE_P(Canvas, SnapshotLayout, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
