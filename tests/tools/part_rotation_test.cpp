// Turning a part: the angle sum with its single wrap, the quarter-turn road that turns the
// stored picture, the own rotation that draws it turned, and the edit toolbar's buttons.
#include <QTransform>
#include <cmath>
#include <vector>

#include "editor_fixture.h"
#include "platform/dialogs.h"
#include "platform/line_control.h"
#include "tools/bmp_rotation.h"
#include "tools/part_rotation.h"

namespace varudo::test {
namespace {

struct SumCase {
    const char* name;
    float angle, delta;
    float stored;  // the part's angle right after the sum
    bool quarter_turn;
};

const SumCase kSums[] = {
    {"0 + 90 is a quarter turn", 0, 90, 90, true},
    {"270 + 90 is exactly 360: no wrap, a whole turn", 270, 90, 360, true},
    {"300 + 90 wraps once to 30", 300, 90, 30, false},
    {"45 + 45 turns the stored picture by 90", 45, 45, 90, true},
    {"typed 1000: delta -640, no wrap below 0", 0, -640, -640, false},
    {"typed -1000: delta 1360 wraps once to 1000", 0, 1360, 1000, false},
    {"typed 360: delta 0 is a quarter turn by 0", 0, 0, 0, true},
    {"a second own turn of 10", 10, 10, 20, false},
    {"-90 + 0 is a quarter turn the other way", -90, 0, -90, true},
};

TEST(PartRotation, SumWrapAndQuarterTurnDecision) {
    for (const SumCase& c : kSums) {
        SCOPED_TRACE(c.name);
        const PartTurn turn = next_part_turn(c.angle, c.delta);
        EXPECT_EQ(turn.angle, c.stored);
        EXPECT_EQ(turn.quarter_turn, c.quarter_turn);
    }
}

// A part of the halves split whose picture is not square, so that a turned size shows.
struct TurnFixture : EditorFixture {
    QImage preview = coordinate_picture(40, 60);
    EditorWindow* e = nullptr;
    TurnFixture() {
        draw_preview(preview);
        e = &open_editor();
        e->controls().tabs1->set_current(1);
    }
    const Part& record() const { return parts().part(1); }
    Canvas& canvas() { return *e->part_canvas(1); }
};

// The picture turned clockwise on screen by whole quarter turns.
QImage turned_clockwise(const QImage& picture, double degrees) {
    return pixels_of(picture.transformed(QTransform().rotate(degrees)));
}

TEST(PartRotation, EachSumIsDrawnByItsRoadAndTheCanvasTakesTheTurnedSize) {
    for (const SumCase& c : kSums) {
        SCOPED_TRACE(c.name);
        TurnFixture f;
        const QImage stored = f.record().picture;
        const QImage part = pixels_of(stored);
        // The part's angle reached by a turn of its own; quarter turns add up on the stored
        // picture, so a starting sum that is one turns it on the way.
        f.e->rotate_part(c.angle);
        f.e->rotate_part(c.delta);
        if (c.quarter_turn) {
            // Counterclockwise on screen, as the own rotation turns.
            const QImage expected = turned_clockwise(part, -std::round(c.stored / 90.0) * 90.0);
            EXPECT_EQ(f.record().angle, 0.0f);
            EXPECT_EQ(pixels_of(f.record().picture), expected);
            EXPECT_EQ(pixels_of(f.canvas()), expected);
        } else {
            // The stored picture stays; the canvas shows it turned by the whole sum.
            EXPECT_EQ(f.record().angle, c.stored);
            EXPECT_EQ(f.record().picture, stored);
            const QImage expected = pixels_of_file(rotate_bmp(encode_bmp24(stored), c.stored, 0xFF));
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(pixels_of(f.canvas()), expected);
        }
        EXPECT_EQ(f.canvas().size(), f.canvas().image().size());
    }
}

TEST(PartRotation, TwoOwnTurnsAreDrawnOnceFromTheStoredPicture) {
    TurnFixture f;
    const QImage stored = f.record().picture;
    f.e->rotate_part(10);
    f.e->rotate_part(10);
    EXPECT_EQ(f.record().angle, 20.0f);
    EXPECT_EQ(pixels_of(f.canvas()), pixels_of_file(rotate_bmp(encode_bmp24(stored), 20, 0xFF)));
    // 45 + 45 then turns the stored picture, which never held the first 45, by 90 alone.
    f.e->rotate_part(25);
    ASSERT_EQ(f.record().angle, 45.0f);
    f.e->rotate_part(45);
    EXPECT_EQ(pixels_of(f.canvas()), turned_clockwise(pixels_of(stored), -90));
}

TEST(EditToolbar, QuarterTurnButtonsTurnAsTheirCaptionsSay) {
    TurnFixture f;
    const QImage part = pixels_of(f.record().picture);
    f.e->controls().vscroll1->setValue(5);
    f.e->controls().edit_buttons[edit_button_clockwise]->trigger();
    EXPECT_EQ(pixels_of(f.canvas()), turned_clockwise(part, 90));
    // The tab is laid out afresh for the new size.
    EXPECT_EQ(f.canvas().pos(), QPoint(0, 136));
    EXPECT_EQ(f.canvas().size(), QSize(30, 40));
    f.e->controls().edit_buttons[edit_button_counterclockwise]->trigger();
    EXPECT_EQ(pixels_of(f.canvas()), part);
    f.e->controls().edit_buttons[edit_button_counterclockwise]->trigger();
    EXPECT_EQ(pixels_of(f.canvas()), turned_clockwise(part, -90));
    EXPECT_EQ(f.record().angle, 0.0f);
}

// One sense on every road: where the marked top-left corner of a part ends up on its canvas
// after the user's steps, whichever road (quarter turn or own rotation) drew the last of them.
enum class Step { typed, clockwise, counterclockwise, drag };
struct SenseStep {
    Step step;
    int a = 0, b = 0;  // the typed degrees; or the drag's release offset from its press
};

struct SenseCase {
    const char* name;
    std::vector<SenseStep> steps;
    double clockwise;  // the part's turn as seen on screen, clockwise in degrees
};

// A 90 x 60 part, grey, with a red 10 x 10 block in its top-left corner.
struct SenseFixture : EditorFixture {
    EditorWindow* e = nullptr;
    SenseFixture() {
        QImage preview(90, 120, QImage::Format_RGB32);
        preview.fill(qRgb(128, 128, 128));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) preview.setPixel(x, y, qRgb(255, 0, 0));
        draw_preview(preview);
        e = &open_editor();
        e->select_tab(1);
    }
    Canvas& canvas() { return *e->part_canvas(1); }
    void run(const SenseStep& s) {
        switch (s.step) {
        case Step::typed:
            tp.dialogs.inputs.push_back({true, QString::number(s.a)});
            e->controls().edit_buttons[edit_button_free_angle]->trigger();
            break;
        case Step::clockwise: e->controls().edit_buttons[edit_button_clockwise]->trigger(); break;
        case Step::counterclockwise: e->controls().edit_buttons[edit_button_counterclockwise]->trigger(); break;
        case Step::drag:
            e->controls().edit_buttons[edit_button_drag]->trigger();
            emit canvas().mouse_pressed(int(Qt::LeftButton), 40, 30);
            emit canvas().mouse_released(int(Qt::LeftButton), 40 + s.a, 30 + s.b);
            break;
        }
    }
};

// The centre of the red pixels of a picture.
QPointF red_centre(const QImage& image) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

TEST(PartRotation, EveryRoadTurnsTheSameWayForTheSameAngle) {
    const SenseCase cases[] = {
        {"typed 89", {{Step::typed, 89}}, 89},
        {"typed 90", {{Step::typed, 90}}, 90},
        {"typed 91", {{Step::typed, 91}}, 91},
        {"typed 45 twice", {{Step::typed, 45}, {Step::typed, 45}}, 90},
        {"typed 1", {{Step::typed, 1}}, 1},
        // Released right and far below the press: the dragged direction is turned to the right.
        {"a drag at 88.85 degrees", {{Step::drag, 1, 50}}, -88.85},
        {"a drag straight down, 90 degrees", {{Step::drag, 0, 50}}, -90},
        {"顺时针90° on a level part", {{Step::clockwise}}, 90},
        {"逆时针90° on a level part", {{Step::counterclockwise}}, -90},
        {"顺时针90° after a typed 30", {{Step::typed, 30}, {Step::clockwise}}, 120},
        {"逆时针90° after a typed 30", {{Step::typed, 30}, {Step::counterclockwise}}, -60},
        {"four 顺时针90°", {{Step::clockwise}, {Step::clockwise}, {Step::clockwise}, {Step::clockwise}}, 360},
    };
    for (const SenseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SenseFixture f;
        const QImage level = pixels_of(f.canvas());
        for (const SenseStep& s : c.steps) f.run(s);
        const QImage shown = pixels_of(f.canvas());
        // The block's centre (5, 5) lies at (-40, -25) from the part's centre; turned clockwise
        // on screen (y runs downward) about the shown canvas's centre.
        const double a = c.clockwise * M_PI / 180.0;
        const QPointF from(5 - 45, 5 - 30);
        const QPointF expected(shown.width() / 2.0 + from.x() * std::cos(a) - from.y() * std::sin(a),
                               shown.height() / 2.0 + from.x() * std::sin(a) + from.y() * std::cos(a));
        const QPointF got = red_centre(shown);
        EXPECT_NEAR(got.x(), expected.x(), 1.5) << "shown " << shown.width() << " x " << shown.height();
        EXPECT_NEAR(got.y(), expected.y(), 1.5) << "shown " << shown.width() << " x " << shown.height();
        if (c.clockwise == 360) {
            EXPECT_EQ(shown, level);
            EXPECT_EQ(pixels_of(f.parts().part(1).picture), level);
        }
    }
}

TEST(EditToolbar, TypedAngleTurnsClockwiseByIt) {
    struct Case {
        const char* name;
        InputAnswer answer;
        float stored;       // the part's angle afterwards
        bool stored_turns;  // the stored picture was turned (by 270)
    };
    const Case cases[] = {
        {"the initial 1 confirmed: delta 359", {true, QStringLiteral("1")}, 359, false},
        {"90: delta 270, as 顺时针90°", {true, QStringLiteral("90")}, 0, true},
        {"cancelled: nothing turns", {false, QStringLiteral("45")}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurnFixture f;
        const QImage stored = f.record().picture;
        f.tp.dialogs.inputs.push_back(c.answer);
        f.e->controls().vscroll1->setValue(3);
        f.e->controls().edit_buttons[edit_button_free_angle]->trigger();
        ASSERT_EQ(f.tp.dialogs.input_calls.size(), 1u);
        const auto& call = f.tp.dialogs.input_calls[0];
        EXPECT_EQ(call.prompt, QStringLiteral("请输入需要调整角度"));
        EXPECT_EQ(call.title, QStringLiteral("自由旋转"));
        EXPECT_EQ(call.initial, QStringLiteral("1"));
        EXPECT_EQ(call.mode, InputMode::real_number);
        EXPECT_EQ(call.owner, nullptr);
        EXPECT_EQ(f.record().angle, c.stored);
        EXPECT_EQ(f.record().picture == stored, !c.stored_turns);
        // Laid out afresh whether or not the user confirmed.
        EXPECT_EQ(f.e->controls().vscroll1->value(), 0);
    }
}

TEST(EditToolbar, ButtonsEndADragAndDoNothingOnTheMainTab) {
    TurnFixture f;
    const QImage stored = f.record().picture;
    // 手动旋转 twice: disarmed, then armed again.
    f.e->controls().edit_buttons[edit_button_drag]->trigger();
    f.e->controls().edit_buttons[edit_button_drag]->trigger();
    EXPECT_TRUE(f.e->rotation_armed());
    EXPECT_EQ(f.canvas().pointer(), int(Pointer::rotate_armed));
    // Then 顺时针90°: disarmed, the default pointer, and the part turns by 90.
    f.e->controls().edit_buttons[edit_button_clockwise]->trigger();
    EXPECT_FALSE(f.e->rotation_armed());
    EXPECT_EQ(f.canvas().pointer(), int(Pointer::arrow));
    EXPECT_EQ(f.canvas().size(), QSize(30, 40));

    // On 主图 every button only ends the drag rotation, 裁剪 included outside manual-crop mode.
    f.e->controls().tabs1->set_current(1);
    f.e->controls().edit_buttons[edit_button_drag]->trigger();
    emit f.canvas().mouse_pressed(int(Qt::LeftButton), 10, 10);
    ASSERT_TRUE(f.e->rotation_dragging());
    f.e->controls().line1->set_shown(true);
    f.e->controls().tabs1->blockSignals(true);  // the tab change's own ending of the drag is not what is tested
    f.e->controls().tabs1->set_current(0);
    f.e->controls().tabs1->blockSignals(false);
    const QImage turned = f.record().picture;
    for (int index : {0, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(index);
        f.e->controls().edit_buttons[size_t(index)]->trigger();
        EXPECT_FALSE(f.e->rotation_armed());
        EXPECT_FALSE(f.e->rotation_dragging());
        EXPECT_FALSE(f.e->controls().line1->shown());
        EXPECT_EQ(f.record().picture, turned);
    }
    EXPECT_TRUE(f.tp.dialogs.input_calls.empty());
}

}  // namespace
}  // namespace varudo::test
