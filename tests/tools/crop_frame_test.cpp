// The crop frame's rules, the handle places and the arithmetic from corners to a part.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "platform/bmp.h"
#include "tools/crop_frame.h"

namespace varudo {

std::ostream& operator<<(std::ostream& out, const CropLine& l) {
    return out << "(" << l.left << ", " << l.top << ") length " << l.length;
}
std::ostream& operator<<(std::ostream& out, const CropFrame& f) {
    return out << "上 " << f.top << ", 下 " << f.bottom << ", 左 " << f.left << ", 右 " << f.right;
}
std::ostream& operator<<(std::ostream& out, const CropPlacement& p) {
    return out << p.width << " x " << p.height << " at (" << p.left << ", " << p.top << ")" << (p.empty ? " empty" : "")
               << (p.too_large ? " too large" : "");
}

namespace {

// A frame given by its edges as the lines show it: 右 stands at `right_line`.
CropFrame frame(int left, int top, int right_line, int bottom, int width, int height) {
    // The braces follow the member order of CropFrame: top, bottom, left, right. The top and
    // bottom lines share `left` and `width`, the side lines share `top` and `height`. `right_line`
    // is passed on its own because it can't be had from left + width: a new frame has it two
    // pixels short of that sum.
    return {{left, top, width}, {left, bottom, width}, {left, top, height}, {right_line, top, height}};
}

// The frame of the usual example, drawn from (100, 100) to (300, 400).
const CropFrame kDrawn = frame(100, 100, 298, 400, 200, 300);

// `ax, ay` is where the button went down and `x, y` where the pointer is now. The expected frame
// is compared whole, so every line's place and length counts.
struct AnchorCase {
    const char* name;
    int ax, ay, x, y;
    CropFrame expected;
};

// The smaller coordinate of each axis becomes left or top, and the lengths are the plain
// differences. The right line is the larger x minus 2: from 100 to 300 it stands at 298 with a
// width of 200. When the pointer is back on the anchor at x 150 it stands at 148, left of the left
// line.
TEST(CropFrameFromAnchor, SpansAnchorAndPointerWhicheverWayThePointerWent) {
    const AnchorCase cases[] = {
        {"down and right", 100, 100, 300, 400, kDrawn},
        {"up and left gives the same frame", 300, 400, 100, 100, kDrawn},
        {"up and right", 100, 400, 300, 100, kDrawn},
        {"down and left", 300, 100, 100, 400, kDrawn},
        {"pointer back on the anchor", 150, 160, 150, 160, frame(150, 160, 148, 160, 0, 0)},
        {"one pixel right and down", 150, 160, 151, 161, frame(150, 160, 149, 161, 1, 1)},
        {"beyond the canvas's top-left", 10, 10, -20, -30, frame(-20, -30, 8, 10, 30, 40)},
    };
    for (const AnchorCase& c : cases) {
        // The pointer comes first in the call and the anchor second, the reverse of their order in
        // the table.
        EXPECT_EQ(crop_frame_from_anchor(c.x, c.y, c.ax, c.ay), c.expected) << c.name;
    }
}

TEST(CropFrameFromAnchor, ExtremePositionsSaturateInsteadOfOverflowing) {
    // The distance from INT_MIN to INT_MAX is 4294967295, which no int can hold, so both lengths
    // must stop at INT_MAX. The right line is still exact, since it comes from the larger x and
    // not from left plus length.
    const CropFrame f = crop_frame_from_anchor(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    EXPECT_EQ(f.top.left, INT_MIN);
    EXPECT_EQ(f.top.length, INT_MAX);
    EXPECT_EQ(f.right.left, INT_MAX - 2);
    EXPECT_EQ(f.left.length, INT_MAX);
}

struct DragStep {
    CropHandle handle;
    int x, y;
    CropFrame expected;
};

// Each step starts from the frame that the step before it produced, so the order of a list matters
// and a wrong move also spoils the ones after it.
void run_drags(const char* name, CropFrame start, std::initializer_list<DragStep> steps) {
    CropFrame f = start;
    int n = 0;
    for (const DragStep& step : steps) {
        f = crop_frame_dragged(f, step.handle, step.x, step.y);
        EXPECT_EQ(f, step.expected) << name << ", move " << ++n << " to (" << step.x << ", " << step.y << ")";
    }
}

// A corner drag keeps nothing from the press: the opposite corner is read again from the lines at
// each move. A right line that serves as that corner stays where it is, and the width is right -
// left + 2, so 左上 at 90 gives 298 - 90 + 2 = 210. A pointer to the right of the fixed corner puts
// the right line at x - 2 instead.
TEST(CropFrameDragged, CornerHandlesRedrawFromTheOppositeCornerReadAtEachMove) {
    using H = CropHandle;
    run_drags("右下 outward", kDrawn, {{H::bottom_right, 320, 420, frame(100, 100, 318, 420, 220, 320)}});
    // Once the pointer has crossed, the frame creeps along. At x 310 the old right line, 298,
    // becomes the left edge and the right line goes to 308; the next move reads 308 as the
    // opposite corner, so at x 330 the left edge is 308 and the width 22.
    run_drags("左上 in, out and across the right line", kDrawn,
              {
                  {H::top_left, 90, 90, frame(90, 90, 298, 400, 210, 310)},
                  {H::top_left, 200, 50, frame(200, 50, 298, 400, 100, 350)},
                  // The opposite corner is read as (298, 400): the frame does not turn over.
                  {H::top_left, 310, 50, frame(298, 50, 308, 400, 12, 350)},
                  {H::top_left, 330, 60, frame(308, 60, 328, 400, 22, 340)},
              });
    run_drags("右上 up and out", kDrawn, {{H::top_right, 350, 80, frame(100, 80, 348, 400, 250, 320)}});
    run_drags("左下 down and out", kDrawn, {{H::bottom_left, 50, 450, frame(50, 100, 298, 450, 250, 350)}});
    // With the pointer exactly on the fixed x, the right line goes to 100 and not to 98, and the
    // width is 100 - 100 + 2 = 2. A new frame whose pointer is on its anchor has width 0.
    run_drags("右下 onto the left line", kDrawn, {{H::bottom_right, 100, 400, frame(100, 100, 100, 400, 2, 300)}});
}

TEST(CropFrameDragged, EdgeHandlesMoveOneLineAndNeverTurnTheFrame) {
    using H = CropHandle;
    // Three lines share the top edge, so all three get the new y, while the bottom line stays at
    // 400. The side lines' length becomes 400 - 450 = -50 and is kept negative. The pointer's x of
    // 999 plays no part.
    CropFrame below = kDrawn;
    below.top.top = below.left.top = below.right.top = 450;
    below.left.length = below.right.length = -50;
    run_drags("上中 below the bottom line", kDrawn, {{H::top_middle, 999, 450, below}});

    // The top stays at 100, so only the bottom line moves and the side lines become 380 - 100 =
    // 280 long.
    CropFrame lower = kDrawn;
    lower.bottom.top = 380;
    lower.left.length = lower.right.length = 280;
    run_drags("下中 up", kDrawn, {{H::bottom_middle, -7, 380, lower}});

    // The width is again right - left + 2, here 298 - 120 + 2 = 180; the right line is not
    // touched.
    CropFrame narrower = kDrawn;
    narrower.left.left = narrower.top.left = narrower.bottom.left = 120;
    narrower.top.length = narrower.bottom.length = 180;
    run_drags("左中 in", kDrawn, {{H::middle_left, 120, 5, narrower}});

    // The right line goes exactly under the pointer, unlike in a new frame.
    CropFrame right = kDrawn;
    // The width is 250 - 100 + 2 = 152, so the frame is two pixels wider than a new one drawn from
    // 100 to 250 would be.
    right.right.left = 250;
    right.top.length = right.bottom.length = 152;
    run_drags("右中 in", kDrawn, {{H::middle_right, 250, 0, right}});

    // Past the left line the same sum gives 50 - 100 + 2 = -48. The edges don't change roles, and
    // the top and bottom lines still start at 100.
    CropFrame crossed = kDrawn;
    crossed.right.left = 50;
    crossed.top.length = crossed.bottom.length = -48;
    run_drags("右中 past the left line", kDrawn, {{H::middle_right, 50, 0, crossed}});
}

TEST(CropHandlePlaces, LieAroundTheFrameFromTheLinesAsTheyStand) {
    struct Case {
        const char* name;
        CropFrame f;
        std::array<Point, 8> expected;
    };
    const Case cases[] = {
        {"the drawn frame",
         kDrawn,
         {{{95, 95}, {197, 95}, {299, 95}, {95, 247}, {299, 247}, {95, 401}, {197, 401}, {299, 401}}}},
        {"a click without moving",
         frame(150, 160, 148, 160, 0, 0),
         {{{145, 155}, {147, 155}, {149, 155}, {145, 157}, {149, 157}, {145, 161}, {147, 161}, {149, 161}}}},
        // -10 + (0 - 5) / 2 = -12.5 truncates toward zero.
        {"beyond the top-left",
         frame(-10, -10, -12, -10, 0, 0),
         {{{-15, -15}, {-12, -15}, {-11, -15}, {-15, -12}, {-11, -12}, {-15, -9}, {-12, -9}, {-11, -9}}}},
        {"top edge dragged below the bottom",
         frame(100, 450, 298, 400, 200, -50),
         {{{95, 445}, {197, 445}, {299, 445}, {95, 422}, {299, 422}, {95, 401}, {197, 401}, {299, 401}}}},
    };
    for (const Case& c : cases) {
        const auto places = crop_handle_places(c.f);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(places[i].x, c.expected[i].x) << c.name << ", handle " << i + 1;
            EXPECT_EQ(places[i].y, c.expected[i].y) << c.name << ", handle " << i + 1;
        }
    }
}

// The bottom-right corner takes its x from the right line as it stands, so the frame drawn to x
// 300 reads back as 298. The design frame gives usable corners even when nothing has been drawn.
TEST(CropCorners, AreReadFromTheLinesAndFromTheDesignBeforeAnyFrame) {
    const Point design_tl = crop_top_left_of(crop_frame_design());
    const Point design_br = crop_bottom_right_of(crop_frame_design());
    EXPECT_EQ(design_tl.x, 8);
    EXPECT_EQ(design_tl.y, 8);
    EXPECT_EQ(design_br.x, 141);
    EXPECT_EQ(design_br.y, 389);
    EXPECT_EQ(crop_bottom_right_of(kDrawn).x, 298);
    EXPECT_EQ(crop_bottom_right_of(kDrawn).y, 400);
}

TEST(CropCanvasFor, ScalesThePictureTo600High) {
    struct Case {
        int w, h;
        float scale;
        int width;
        int picture_height;
    };
    const Case cases[] = {
        {1000, 1500, 0.4f, 400, 600},
        {2480, 3508, float(600.0 / 3508), 424, 600},  // 424.17
        {3508, 2480, float(600.0 / 2480), 848, 600},
        {800, 600, 1.0f, 800, 600},
        {-1, -1, -600.0f, 600, 600},     // nothing loaded
        {32767, 600, 1.0f, 32767, 600},  // as wide as a canvas can be
        // Wider than about 55 : 1: as wide as a canvas can be, at one scale across and down.
        {40000, 600, float(32767.0 / 40000), 32767, 491},  // 491.5
        {100000, 1, float(32767.0 / 100000), 32767, 1},
    };
    for (const Case& c : cases) {
        const CropCanvas canvas = crop_canvas_for(c.w, c.h);
        EXPECT_EQ(canvas.scale, c.scale) << c.w << " x " << c.h;
        EXPECT_EQ(canvas.width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(canvas.picture_height, c.picture_height) << c.w << " x " << c.h;
    }
    EXPECT_GT(double(crop_canvas_for(1000, 1500).scale), 0.4);
}

// A side is (corner difference) / scale + 4, and an offset is 2 - corner / scale, each truncated
// toward zero at the end. At scale 0.5, x from 100 to 400 gives 600 + 4 = 604 and 2 - 200 = -198.
// A side that comes out below 1 is raised to 1 and the placement is marked empty, as with 298 -
// 400 + 4 = -98.
TEST(CropPlacement, DividesByThe32BitScaleAndTruncates) {
    const float s04 = crop_canvas_for(1000, 1500).scale;
    struct Case {
        const char* name;
        Point tl, br;
        float s;
        CropPlacement expected;
    };
    const Case cases[] = {
        // Exact quotients would give 499 x 754 at (-248, -248).
        {"scale a hair above 0.4", {100, 100}, {298, 400}, s04, {498, 753, -247, -247, false}},
        {"scale 1", {100, 100}, {298, 400}, 1.0f, {202, 304, -98, -98, false}},
        {"scale 0.5", {100, 50}, {400, 350}, 0.5f, {604, 604, -198, -98, false}},
        {"the whole picture", {0, 0}, {798, 600}, 1.0f, {802, 604, 2, 2, false}},
        {"frame beyond the top-left", {-50, -20}, {98, 100}, 1.0f, {152, 124, 52, 22, false}},
        {"a click without moving", {150, 160}, {148, 160}, s04, {1, 4, -372, -397, true}},
        {"top edge below the bottom", {100, 450}, {298, 400}, s04, {498, 1, -247, -1122, true}},
        {"left edge past the right", {400, 100}, {298, 400}, 1.0f, {1, 304, -398, -98, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crop_placement(c.tl, c.br, c.s), c.expected) << c.name;
    }
}

TEST(CropPlacement, IsTheWholeFrameOrTooLargeNeverCutDown) {
    // A frame over a whole A4 page at 1200 dpi: its part is the whole framed rectangle, every
    // one of the page's 14032 rows below the margin of 2 (the 32-bit scale's quotient comes
    // out a hair below 14032, so one row of margin remains at the bottom).
    const CropCanvas a4 = crop_canvas_for(9920, 14032);
    const CropPlacement page = crop_placement({0, 0}, {a4.width - 2, kCropCanvasHeight}, a4.scale);
    EXPECT_EQ(page, (CropPlacement{9873, 14035, 2, 2, false, false}));

    struct Case {
        const char* name;
        Point tl, br;
        float s;
        bool too_large;
    };
    const Case cases[] = {
        {"as many pixels as a picture may have", {0, 0}, {16384 - 4, 16384 - 4}, 1.0f, false},
        {"one row more", {0, 0}, {16384 - 4, 16385 - 4}, 1.0f, true},
        {"a side longer than a picture's", {0, 0}, {100001, 10}, 1.0f, true},
        {"far beyond the picture", {0, 0}, {1000000, 1000000}, 0.01f, true},
        {"beyond every number", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 1e-30f, true},
        {"no area, but miles wide", {-1000000, 50}, {1000000, 40}, 0.001f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CropPlacement p = crop_placement(c.tl, c.br, c.s);
        EXPECT_EQ(p.too_large, c.too_large);
        EXPECT_EQ(picture_size_taken(p.width, p.height), !c.too_large);
    }
}

}  // namespace
}  // namespace varudo
