// The framed rectangle put on a part canvas: its size, where the picture lands, and frames
// that reach beyond the picture or have no area.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "tools/crop_frame.h"
#include "tools/crop_part.h"

namespace varudo {
namespace {

// Both colours carry a full alpha byte, because QImage::pixel reports RGB32 pixels as opaque and
// the comparisons are on the whole value.
constexpr QRgb kWhitePixel = 0xFFFFFFFF;
constexpr QRgb kStale = 0xFFFF0000;

// A part canvas that already shows something, so that leftovers would show.
void make_stale(Canvas& canvas, int w, int h) {
    // The size is set before drawing so that the red picture covers the canvas completely. Any
    // pixel that draw_crop fails to repaint then shows up as red in a comparison.
    canvas.resize(w, h);
    QImage red(w, h, QImage::Format_RGB32);
    red.fill(kStale);
    canvas.draw_picture(red, 0, 0, w, h);
}

// At scale 0.5 the corner (100, 50) is picture pixel (200, 100), which has to land on (2, 2). The
// part reaches from (198, 98) to (801, 701), all inside the 1000 by 800 picture, so the margin
// holds neighbouring picture pixels and not white.
TEST(DrawCrop, PutsTheRectangleAtTwoTwoWithTheMarginAroundIt) {
    const QImage picture = test::coordinate_picture(1000, 800);
    Canvas canvas;
    canvas.resize(1000, 800);
    draw_crop(canvas, encode_bmp24(picture), {100, 50}, {400, 350}, 0.5f);
    // The picture drawn at (-198, -98): canvas pixel (x, y) is picture pixel (x + 198, y + 98).
    ASSERT_EQ(canvas.image().size(), QSize(604, 604));
    EXPECT_EQ(canvas.image(), picture.copy(198, 98, 604, 604));
    // The part is also read back through the snapshot, so the encoded bytes are checked as well as
    // the image on the canvas.
    const QImage part = load_picture(canvas.snapshot());
    EXPECT_EQ(part.pixel(2, 2), picture.pixel(200, 100));
}

// Exact division would begin at picture pixel 248 and give 499 by 754. With the float scale the
// offset is 2 - 249.99..., truncated to -247, so the copy starts at 247 and both sides are one
// smaller.
TEST(DrawCrop, ScaleAHairAbove04GivesThePartsOfTheTruncatedQuotients) {
    const QImage picture = test::coordinate_picture(1000, 1500);
    const float scale = crop_canvas_for(1000, 1500).scale;
    Canvas canvas;
    draw_crop(canvas, encode_bmp24(picture), {100, 100}, {298, 400}, scale);
    ASSERT_EQ(canvas.image().size(), QSize(498, 753));
    EXPECT_EQ(canvas.image(), picture.copy(247, 247, 498, 753));
}

TEST(DrawCrop, WhereTheFrameReachesBeyondThePictureThePartIsWhite) {
    const QImage picture = test::coordinate_picture(300, 200);
    Canvas canvas;
    make_stale(canvas, 300, 200);
    // Picture pixels -10 to 349 across, -5 to 214 down, with the margin.
    draw_crop(canvas, encode_bmp24(picture), {-10, -5}, {348, 215}, 1.0f);
    ASSERT_EQ(canvas.image().size(), QSize(362, 224));
    const QImage& got = canvas.image();
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            // The offsets are 2 + 10 = 12 and 2 + 5 = 7. With a part of 362 by 224 and a picture
            // of 300 by 200, this leaves white strips of 12 columns left, 50 right, 7 rows above
            // and 17 below.
            const int px = x - 12, py = y - 7;
            const bool inside = px >= 0 && py >= 0 && px < 300 && py < 200;
            // ASSERT stops at the first wrong pixel; EXPECT could report tens of thousands of
            // them.
            ASSERT_EQ(got.pixel(x, y), inside ? picture.pixel(px, py) : kWhitePixel) << x << ", " << y;
        }
    }
}

TEST(DrawCrop, FramesWithoutAreaOrPictureGiveAWhitePartOfAtLeastOnePixel) {
    const PictureBytes picture = encode_bmp24(test::coordinate_picture(300, 200));
    struct Case {
        const char* name;
        PictureBytes source;
        Point tl, br;
        float scale;
        QSize size;
    };
    // The first three rows name a picture that loads, yet the part must be white because a side
    // came out below 1 and was raised to 1. The row with scale -600 isn't one of these: 133 / -600
    // + 4 is about 3.78, truncated to 3. In the last row the frame has an area, but the picture's
    // offset of 900002 puts it outside the part.
    const Case cases[] = {
        {"a click without moving", picture, {50, 50}, {48, 50}, 0.4f, {1, 4}},
        {"top edge dragged below the bottom", picture, {20, 150}, {98, 100}, 1.0f, {82, 1}},
        {"both edges crossed", picture, {200, 150}, {98, 100}, 1.0f, {1, 1}},
        {"bytes that are no picture", PictureBytes("junk"), {0, 0}, {98, 100}, 1.0f, {102, 104}},
        {"a picture that did not load", PictureBytes(), {8, 8}, {141, 389}, -600.0f, {3, 3}},
        {"frame far off the picture", picture, {-900000, -900000}, {-899000, -899000}, 1.0f, {1004, 1004}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // A fresh red canvas for each case shows that the old size and the old content are both
        // replaced, also when there is no picture to draw.
        make_stale(canvas, 50, 50);
        draw_crop(canvas, c.source, c.tl, c.br, c.scale);
        ASSERT_EQ(canvas.image().size(), c.size) << c.name;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                ASSERT_EQ(canvas.image().pixel(x, y), kWhitePixel) << c.name << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
}  // namespace varudo
