// The crop window worked with the mouse through the window system, as a user works it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "editor_fixture.h"
#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/line_control.h"
#include "support/test_platform.h"
#include "tools/crop_window.h"

namespace varudo {
namespace {

class CropWindowTest : public ::testing::Test {
protected:
    void TearDown() override { window.reset(); }

    // Every "裁减" reported to `add`; with it, the window stays open as in manual-crop mode.
    CropWindow& open(const QImage& picture, std::function<void(const CropResult&)> add = {}) {
        const bool stays_open = bool(add);
        window = std::make_unique<CropWindow>(picture, crop_picture, stays_open, std::move(add));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // The canvas lies at the client area's top-left, so window and canvas positions agree.
    void press(QPoint at) { QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at); }
    void move(QPoint at) { QTest::mouseMove(window->windowHandle(), at); }
    void release(QPoint at) { QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at); }
    void drag(QPoint from, std::initializer_list<QPoint> through) {
        press(from);
        for (QPoint at : through) move(at);
        release(through.size() ? *(through.end() - 1) : from);
    }
    QPoint handle_centre(CropHandle h) const { return window->controls().handles[size_t(h) - 1]->geometry().center(); }

    test::TestPlatform tp;
    PictureObject crop_picture{tp.folder(), &tp.clock};
    std::unique_ptr<CropWindow> window;
};

TEST_F(CropWindowTest, OpensScaledTo600HighWithCanvasWindowAndButtonWidthsInStep) {
    struct Case {
        int w, h;
        int canvas_width;
    };
    const Case cases[] = {{1000, 1500, 400}, {2480, 3508, 424}, {3508, 2480, 848}, {700, 600, 700}};
    float last_scale = 0;
    for (const Case& c : cases) {
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(qRgb(200, 10, 10));
        CropWindow& w = open(picture);
        EXPECT_EQ(w.crop_scale(), float(600.0 / c.h)) << c.w << " x " << c.h;
        last_scale = w.crop_scale();
        EXPECT_EQ(w.controls().canvas->size(), QSize(c.canvas_width, 600)) << c.w << " x " << c.h;
        EXPECT_EQ(w.width(), c.canvas_width) << c.w << " x " << c.h;
        EXPECT_EQ(w.controls().confirm_button->geometry(), QRect(8, 604, c.canvas_width - 16, 24))
            << c.w << " x " << c.h;
        EXPECT_EQ(w.controls().canvas->image().pixel(c.canvas_width - 1, 599), qRgb(200, 10, 10))
            << c.w << " x " << c.h;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("图片裁减"));
    }
    EXPECT_EQ(last_scale, 1.0f);
}

TEST_F(CropWindowTest, PictureSixHundredHighIsShownAtItsOwnSize) {
    const QImage picture = test::coordinate_picture(300, 600);
    CropWindow& w = open(picture);
    EXPECT_EQ(w.controls().canvas->image(), picture);
}

TEST_F(CropWindowTest, PictureThatDoesNotLoadLeavesABlankCanvas600Wide) {
    CropWindow& w = open(load_picture(PictureBytes("not a picture")));
    EXPECT_EQ(w.crop_scale(), -600.0f);
    EXPECT_EQ(w.controls().canvas->width(), 600);
    EXPECT_EQ(w.controls().canvas->image().pixel(300, 300), qRgb(255, 255, 255));
}

TEST_F(CropWindowTest, OpensWithoutAFrameAndConfirmingThenReadsTheDesignPlaces) {
    CropWindow& w = open(test::coordinate_picture(400, 600));
    for (LineControl* line :
         {w.controls().line_top, w.controls().line_bottom, w.controls().line_left, w.controls().line_right})
        EXPECT_FALSE(line->shown());
    for (QWidget* handle : w.controls().handles) EXPECT_TRUE(handle->isHidden());
    w.controls().confirm_button->click();
    ASSERT_TRUE(w.confirmed());
    EXPECT_EQ(w.confirmed()->top_left.x, 8);
    EXPECT_EQ(w.confirmed()->top_left.y, 8);
    EXPECT_EQ(w.confirmed()->bottom_right.x, 141);
    EXPECT_EQ(w.confirmed()->bottom_right.y, 389);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(CropWindowTest, FrameDrawnWithTheMouseGetsItsHandlesOnRelease) {
    CropWindow& w = open(test::coordinate_picture(400, 600));
    EXPECT_EQ(w.controls().canvas->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.controls().canvas->cursor().hotSpot(), QPoint(9, 9));

    press({300, 400});
    EXPECT_TRUE(w.crop_frame_drawing());
    EXPECT_EQ(w.controls().line_top->line_width(), 0);
    EXPECT_TRUE(w.controls().line_top->shown());
    move({200, 250});
    move({100, 100});
    // Still the crop pointer while the button is down.
    EXPECT_EQ(w.controls().canvas->cursor().shape(), Qt::BitmapCursor);
    release({100, 100});

    EXPECT_EQ(w.frame(), crop_frame_from_anchor(300, 400, 100, 100));
    EXPECT_EQ(w.controls().line_right->left(), 298);
    EXPECT_FALSE(w.crop_frame_drawing());
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    EXPECT_FALSE(w.controls().canvas->testAttribute(Qt::WA_SetCursor));  // the default pointer from now on
    const Point expected[8] = {{95, 95},   {197, 95}, {299, 95},  {95, 247},
                               {299, 247}, {95, 401}, {197, 401}, {299, 401}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(w.controls().handles[i]->isVisible()) << i;
        EXPECT_EQ(w.controls().handles[i]->geometry(), QRect(expected[i].x, expected[i].y, 5, 5)) << i;
    }
    EXPECT_EQ(w.controls().handles[0]->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(w.controls().handles[1]->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(w.controls().handles[2]->cursor().shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(w.controls().handles[4]->cursor().shape(), Qt::SizeHorCursor);

    // A click without moving: the frame vanishes into zero-length lines at their places, and
    // the canvas shows its picture there.
    drag({150, 160}, {});
    EXPECT_EQ(w.controls().line_top->line_width(), 0);
    EXPECT_EQ(w.controls().line_left->line_height(), 0);
    EXPECT_EQ(w.controls().line_top->left(), 100);
    const QImage shown = w.controls().canvas->grab().toImage();
    for (LineControl* line :
         {w.controls().line_top, w.controls().line_bottom, w.controls().line_left, w.controls().line_right}) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(line->shown());
        const QPoint at(line->left(), line->top());
        EXPECT_EQ(shown.pixel(at), w.controls().canvas->image().pixel(at));
    }
    EXPECT_EQ(w.controls().handles[0]->pos(), QPoint(95, 95));
    EXPECT_EQ(w.controls().handles[7]->pos(), QPoint(299, 101));
}

TEST_F(CropWindowTest, HandlesDragTheFrameAlsoBeyondTheCanvasEdges) {
    CropWindow& w = open(test::coordinate_picture(400, 600));
    drag({100, 100}, {{300, 400}});

    // The press lands on the handle; its moves and its release reach the canvas.
    press(handle_centre(CropHandle::bottom_right));
    EXPECT_TRUE(w.crop_handle_dragging());
    EXPECT_EQ(mouse_capture_holder(), w.controls().canvas);
    move({320, 420});
    EXPECT_EQ(w.frame(), crop_frame_from_corner(320, 420, 100, 100));
    move({700, 900});  // far outside the canvas and the window
    release({700, 900});
    EXPECT_EQ(w.controls().line_right->left(), 698);
    EXPECT_EQ(w.controls().line_bottom->top(), 900);
    EXPECT_EQ(w.controls().handles[7]->pos(), QPoint(699, 901));
    EXPECT_FALSE(w.crop_handle_dragging());
    EXPECT_EQ(w.crop_dragged_handle(), CropHandle::bottom_right);

    press(handle_centre(CropHandle::top_left));
    move({-30, -40});
    release({-30, -40});
    EXPECT_EQ(w.controls().line_top->left(), -30);
    EXPECT_EQ(w.controls().line_top->top(), -40);
    EXPECT_EQ(w.controls().line_top->line_width(), 698 - -30 + 2);

    // The top edge pulled below the bottom one leaves a negative height, read back as written.
    drag({100, 100}, {{300, 400}});
    press(handle_centre(CropHandle::top_middle));
    move({0, 450});
    release({0, 450});
    EXPECT_EQ(w.controls().line_left->line_height(), -50);
    EXPECT_EQ(w.controls().line_right->line_height(), -50);
    EXPECT_EQ(w.controls().handles[3]->pos(), QPoint(95, 422));
    w.controls().confirm_button->click();
    ASSERT_TRUE(w.confirmed());
    EXPECT_EQ(w.confirmed()->top_left.y, 450);
    EXPECT_EQ(w.confirmed()->bottom_right.y, 400);
}

TEST_F(CropWindowTest, ClosingWithoutConfirmingStoresNothing) {
    CropWindow& w = open(test::coordinate_picture(400, 600));
    drag({10, 20}, {{200, 300}});
    w.close();
    EXPECT_FALSE(w.confirmed());
}

TEST_F(CropWindowTest, InManualCropModeEveryConfirmAddsAPartAndTheWindowStaysOpen) {
    std::vector<std::pair<Point, Point>> added;
    CropWindow& w = open(test::coordinate_picture(400, 600), [&](const CropResult& frame) {
        added.push_back({frame.top_left, frame.bottom_right});
    });
    drag({10, 10}, {{50, 60}});
    w.controls().confirm_button->click();
    drag({100, 100}, {{300, 400}});
    w.controls().confirm_button->click();
    w.controls().confirm_button->click();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].first.x, 10);
    EXPECT_EQ(added[0].second.x, 48);
    EXPECT_EQ(added[0].second.y, 60);
    EXPECT_EQ(added[1].first.y, 100);
    EXPECT_EQ(added[1].second.x, 298);
    EXPECT_EQ(added[2].second.y, added[1].second.y);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.controls().handles[0]->isVisible());
}

}  // namespace
}  // namespace varudo
