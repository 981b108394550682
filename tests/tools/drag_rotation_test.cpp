// The drag rotation: the shown and the release angles, the guide line, the status bar, and
// the part turned on release.
#include <QApplication>
#include <QMouseEvent>

#include "editor_fixture.h"
#include "platform/line_control.h"
#include "platform/status_bar.h"
#include "tools/bmp_rotation.h"
#include "tools/drag_angle.h"

namespace varudo::test {
namespace {

// Checks how a drag on a part's canvas becomes a rotation: first the angle functions alone, over a
// table, then the whole gesture in an open editor. Arming comes first, then a press that sets the
// pivot, moves that draw a guide line and write the shown angle, and a release whose position
// decides the turn. The results are read from the shared AppState, in the armed and dragging flags
// and the first part record. An unarmed press starts nothing, so the order matters.
struct AngleCase {
    const char* name;
    int dx, dy;
    float shown, release;
    DragBand band;
};

// dx and dy are pointer minus press, with y growing downwards. From 100,100 to 200,110 that is
// (100, 10), a slope of 5.71 degrees: released as such, shown as 185.71. The straight cases pin
// the ends of both ranges: to the right 360 is released, not 0, and to the left 0 is shown, not
// 360.
const AngleCase kAngles[] = {
    {"100,100 to 200,110", 100, 10, 185.710593f, 5.710593f, DragBand::falling},
    {"200,110 to 100,100", -100, -10, 5.710593f, 185.710593f, DragBand::falling},
    {"3 left and 4 below", -3, 4, 306.869898f, 126.869898f, DragBand::rising},
    {"3 right and 4 above", 3, -4, 126.869898f, 306.869898f, DragBand::rising},
    {"straight right", 50, 0, 180, 360, DragBand::rising},
    {"straight left", -50, 0, 0, 180, DragBand::falling},
    {"straight below", 0, 50, 270, 90, DragBand::rising},
    {"straight above", 0, -50, 90, 270, DragBand::falling},
};

TEST(DragAngle, ShownAndReleaseAnglesByQuadrant) {
    for (const AngleCase& c : kAngles) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(shown_drag_angle(c.dx, c.dy), c.shown, 1e-4);
        EXPECT_NEAR(release_drag_angle(c.dx, c.dy), c.release, 1e-4);
        EXPECT_EQ(drag_band(c.dx, c.dy), c.band);
        // The release angle is the shown one turned half round, within (0, 360].
        const double shown = shown_drag_angle(c.dx, c.dy);
        // At exactly 180 the sum is taken and gives 360; above it the difference, so 270 gives 90.
        EXPECT_NEAR(release_drag_angle(c.dx, c.dy), shown <= 180 ? shown + 180 : shown - 180, 1e-4);
    }
    EXPECT_EQ(shown_drag_angle(0, 0), 90.0f);
    EXPECT_EQ(drag_band(0, 0), DragBand::falling);
}

struct DragFixture : EditorFixture {
    EditorWindow* e = nullptr;
    DragFixture() {
        draw_preview(coordinate_picture(300, 400));
        e = &open_editor();
        e->controls().tabs1->set_current(1);
    }
    Canvas& part() { return *e->part_canvas(1); }
    void press(int x, int y) { emit part().mouse_pressed(int(Qt::LeftButton), x, y); }
    void move(int x, int y) { emit part().mouse_moved(x, y); }
    void release(int x, int y) { emit part().mouse_released(int(Qt::LeftButton), x, y); }
    QString status() const { return e->controls().status1->part_text(1); }
    void arm() { e->controls().edit_buttons[edit_button_drag]->trigger(); }
};

TEST(DragRotation, DragFromPressToReleaseTurnsThePartByTheDraggedDirection) {
    DragFixture f;
    const QImage stored = f.parts().part(1).picture;
    f.arm();
    EXPECT_EQ(f.part().pointer(), int(Pointer::rotate_armed));
    f.press(100, 100);
    EXPECT_TRUE(f.e->rotation_dragging());
    EXPECT_EQ(f.e->controls().line1->parentWidget(), &f.part());
    EXPECT_EQ(f.e->controls().line2->parentWidget(), &f.part());
    EXPECT_EQ(mouse_capture_holder(), &f.part());

    f.move(200, 110);
    EXPECT_TRUE(f.e->controls().line2->shown());
    EXPECT_FALSE(f.e->controls().line1->shown());
    EXPECT_EQ(f.e->controls().line2->start_point(), QPoint(100, 100));
    EXPECT_EQ(f.e->controls().line2->end_point(), QPoint(199, 109));
    EXPECT_EQ(f.status(), QStringLiteral("当前角度   185.7106"));
    // Back to the left of the pivot: the band starts at the pivot again, now rising.
    f.move(40, 130);
    EXPECT_TRUE(f.e->controls().line1->shown());
    EXPECT_EQ(f.e->controls().line1->left(), 40);
    EXPECT_EQ(f.e->controls().line1->line_width(), 60);
    EXPECT_EQ(f.e->controls().line1->end_point(), QPoint(99, 100));
    // Level with the pivot: a line 1 pixel high; straight below it: 1 pixel wide.
    f.move(150, 100);
    EXPECT_EQ(f.e->controls().line1->line_height(), 1);
    EXPECT_EQ(f.e->controls().line1->line_width(), 50);
    f.move(100, 160);
    EXPECT_EQ(f.e->controls().line1->line_width(), 1);
    EXPECT_EQ(f.e->controls().line1->line_height(), 60);
    // Far positions are passed over.
    f.move(65000, 10);
    EXPECT_EQ(f.e->controls().line1->line_height(), 60);

    f.release(200, 110);
    EXPECT_FALSE(f.e->rotation_dragging());
    EXPECT_FALSE(f.e->rotation_armed());
    EXPECT_FALSE(f.e->controls().line1->shown());
    EXPECT_FALSE(f.e->controls().line2->shown());
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    EXPECT_EQ(f.status(), QString());
    EXPECT_EQ(f.part().pointer(), int(Pointer::arrow));
    EXPECT_NEAR(f.parts().part(1).angle, 5.710593f, 1e-4);
    EXPECT_EQ(pixels_of(f.part()), pixels_of_file(rotate_bmp(encode_bmp24(stored), f.parts().part(1).angle, 0xFF)));
    EXPECT_EQ(f.part().pos(), QPoint(0, 136));
    // One arming serves one drag.
    f.press(10, 10);
    EXPECT_FALSE(f.e->rotation_dragging());
}

TEST(DragRotation, TheWindowSystemsMouseEventsOnThePartDriveIt) {
    DragFixture f;
    f.arm();
    auto send = [&](QEvent::Type type, QPoint at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), f.part().mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&f.part(), &event);
    };
    send(QEvent::MouseButtonPress, {100, 100});
    send(QEvent::MouseMove, {200, 110});
    EXPECT_EQ(f.status(), QStringLiteral("当前角度   185.7106"));
    EXPECT_TRUE(f.e->controls().line2->isVisible());
    send(QEvent::MouseButtonRelease, {200, 110});
    EXPECT_NEAR(f.parts().part(1).angle, 5.710593f, 1e-4);
    EXPECT_FALSE(f.e->rotation_dragging());
}

TEST(DragRotation, ReleaseStraightBelowIsAQuarterTurn) {
    DragFixture f;
    f.arm();
    f.press(50, 50);
    f.release(50, 80);
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
    EXPECT_EQ(f.part().size(), QSize(200, 300));
}

TEST(DragRotation, ReleaseOnThePivotTurnsNothingAndSaysWhy) {
    DragFixture f;
    const QImage stored = f.parts().part(1).picture;
    f.arm();
    f.press(30, 40);
    f.move(60, 90);
    f.release(30, 40);
    EXPECT_EQ(f.status(), QStringLiteral("旋转角度错误，点击鼠标左键不放，调整好角度后松开按键"));
    EXPECT_EQ(f.part().pointer(), int(Pointer::arrow));
    EXPECT_EQ(f.parts().part(1).picture, stored);
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
    EXPECT_FALSE(f.e->rotation_armed());
    f.press(30, 40);
    EXPECT_FALSE(f.e->rotation_dragging());
}

TEST(DragRotation, NothingHappensWithoutArmingOrWithoutAPress) {
    DragFixture f;
    const QImage stored = f.parts().part(1).picture;
    f.press(10, 10);
    f.move(50, 60);
    f.release(50, 60);
    EXPECT_FALSE(f.e->rotation_dragging());
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    EXPECT_FALSE(f.e->controls().line1->shown());
    EXPECT_FALSE(f.e->controls().line2->shown());
    EXPECT_EQ(f.status(), QString());
    EXPECT_EQ(f.parts().part(1).picture, stored);
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
}

TEST(DragRotation, ATabChangeEndsTheDrag) {
    DragFixture f;
    f.arm();
    f.press(10, 10);
    f.move(40, 50);
    f.e->controls().tabs1->set_current(2);
    EXPECT_FALSE(f.e->rotation_armed());
    EXPECT_FALSE(f.e->rotation_dragging());
    EXPECT_FALSE(f.e->controls().line1->shown());
    EXPECT_FALSE(f.e->controls().line2->shown());
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    EXPECT_EQ(f.part().pointer(), int(Pointer::arrow));
    f.release(40, 50);
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
    // A split afterwards destroys the canvas the lines sat on; the lines stay with the window.
    f.e->controls().split_buttons[split_button_quarters]->trigger();
    EXPECT_EQ(f.e->controls().line1->parentWidget(), f.e);
}

TEST(DragRotation, TheShownAngleIsKeptFromOneDragToTheNext) {
    DragFixture f;
    f.arm();
    f.press(100, 100);
    f.move(200, 110);
    f.release(150, 150);
    f.e->controls().tabs1->set_current(1);
    f.arm();
    f.press(20, 20);
    f.move(120, 30);  // the same angle as the last one shown: the status bar stays empty
    EXPECT_EQ(f.status(), QString());
    f.move(120, 40);
    EXPECT_TRUE(f.status().startsWith(QStringLiteral("当前角度   ")));
}

}  // namespace
}  // namespace varudo::test
