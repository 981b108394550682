// Clicks that arrive while one of the editor's handlers lets window events run: a second split,
// a quarter turn and a correction, each queued inside every step where the editor dispatches
// events. Whatever arrives there, the tabs, the part canvases and the part records stay one
// list, and every canvas shows its record's picture turned by its angle.
#include <QFile>
#include <cmath>
#include <functional>

#include "editor_fixture.h"
#include "tools/bmp_rotation.h"

namespace varudo::test {
namespace {

struct ReentryFixture : EditorFixture {
    EditorWindow* e = nullptr;
    ReentryFixture() {
        draw_preview(level_blocks(160, 120));
        check_split_mode(split_quarters);
        e = &open_editor();
        e->select_tab(1);
    }

    // `click` runs at the start of the editor's `round`-th event step from now on, once.
    void queue_in_step(int round, std::function<void()> click) {
        const int first = tp.clock.event_rounds;
        tp.clock.on_process_events = [this, round, first, click](int n) {
            if (n != first + round) return;
            // Clearing the hook destroys this lambda: the click is taken out of it first.
            const std::function<void()> now = click;
            tp.clock.on_process_events = nullptr;
            now();
        };
    }
    bool step_reached() const { return !tp.clock.on_process_events; }

    // The editor's invariants: one tab per part canvas and record, titled by number, and each
    // canvas showing its record's picture turned by its angle.
    void expect_one_list() {
        const int n = e->part_count();
        ASSERT_EQ(e->controls().tabs1->tab_count(), 1 + n);
        ASSERT_EQ(int(parts().count()), n);
        EXPECT_EQ(e->controls().copies->copy_count(), 1 + n) << "canvases left over or missing";
        EXPECT_NE(e->main_picture_canvas(), nullptr);
        EXPECT_EQ(e->controls().tabs1->title(0), QStringLiteral("主图"));
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(e->controls().tabs1->title(k), QStringLiteral("图片%1").arg(k));
            Canvas* canvas = e->part_canvas(k);
            ASSERT_NE(canvas, nullptr);
            const Part& r = parts().part(k);
            const bool drawn = std::fabs(std::fmod(double(r.angle), 90.0)) > 1e-7;
            const QImage expected =
                drawn ? pixels_of_file(rotate_bmp(encode_bmp24(r.picture), r.angle, 0xFF)) : pixels_of(r.picture);
            // A quarter turn leaves no angle behind.
            EXPECT_TRUE(r.angle == 0.0f || drawn) << r.angle;
            EXPECT_TRUE(pixels_of(*canvas) == expected)
                << "angle " << r.angle << ": shown " << canvas->width() << " x " << canvas->height() << ", record "
                << expected.width() << " x " << expected.height();
        }
    }
};

// The steps where the editor lets events run, as a user reaches them.
struct EventStep {
    const char* name;
    int round;  // which of the action's event steps the click lands in
    std::function<void(ReentryFixture&)> act;
};

void arm_and_press(ReentryFixture& f) {
    f.e->controls().edit_buttons[edit_button_drag]->trigger();
    emit f.e->part_canvas(1)->mouse_pressed(int(Qt::LeftButton), 20, 20);
}

const EventStep kSteps[] = {
    {"a split clearing the parts", 1,
     [](ReentryFixture& f) { f.e->controls().split_buttons[split_button_ninths]->trigger(); }},
    {"the halves menu clearing the parts", 1,
     [](ReentryFixture& f) { f.e->controls().halves_side_by_side_item->trigger(); }},
    {"a typed turn drawn by the own rotation", 1,
     [](ReentryFixture& f) {
         f.tp.dialogs.inputs.push_back({true, QStringLiteral("30")});
         f.e->controls().edit_buttons[edit_button_free_angle]->trigger();
     }},
    {"a correction of the current part", 1,
     [](ReentryFixture& f) { f.e->controls().edit_buttons[edit_button_correct]->trigger(); }},
    {"a correction of every part, at its second part", 2,
     [](ReentryFixture& f) { f.e->controls().correct_all_item->trigger(); }},
    {"a drag's angle in the status bar", 1,
     [](ReentryFixture& f) {
         arm_and_press(f);
         emit f.e->part_canvas(1)->mouse_moved(60, 45);
     }},
    {"a drag's release, in its own rotation", 1,
     [](ReentryFixture& f) {
         arm_and_press(f);
         emit f.e->part_canvas(1)->mouse_released(int(Qt::LeftButton), 60, 45);
     }},
    {"a drag's release, after its turn", 2,
     [](ReentryFixture& f) {
         arm_and_press(f);
         emit f.e->part_canvas(1)->mouse_released(int(Qt::LeftButton), 60, 45);
     }},
};

struct Click {
    const char* name;
    std::function<void(ReentryFixture&)> click;
};

const Click kClicks[] = {
    {"四等份", [](ReentryFixture& f) { f.e->controls().split_buttons[split_button_quarters]->trigger(); }},
    {"顺时针90°", [](ReentryFixture& f) { f.e->controls().edit_buttons[edit_button_clockwise]->trigger(); }},
    {"自动矫正", [](ReentryFixture& f) { f.e->controls().edit_buttons[edit_button_correct]->trigger(); }},
};

TEST(EditorReentry, AClickInsideAnEventStepLeavesTheTabsCanvasesAndRecordsOneList) {
    for (const EventStep& step : kSteps) {
        for (const Click& click : kClicks) {
            SCOPED_TRACE(std::string(step.name) + ", then " + click.name);
            ReentryFixture f;
            f.queue_in_step(step.round, [&] { click.click(f); });
            step.act(f);
            ASSERT_TRUE(f.step_reached()) << "the action let no events run";
            f.expect_one_list();
            // The drag, if one is still under way, ends; the lists still hold.
            if (f.e->part_canvas(1)) emit f.e->part_canvas(1)->mouse_released(int(Qt::LeftButton), 20, 80);
            f.expect_one_list();
        }
    }
}

void type_30(ReentryFixture& f) {
    f.tp.dialogs.inputs.push_back({true, QStringLiteral("30")});
    f.e->controls().edit_buttons[edit_button_free_angle]->trigger();
}

// The click is put off, not dropped: it runs once the handler it arrived in has finished.
TEST(EditorReentry, AClickPutOffRunsWhenTheHandlerItCameInHasFinished) {
    using Action = std::function<void(ReentryFixture&)>;
    struct Case {
        const char* name;
        Action before;  // done before the click is queued
        Action act;     // the action whose first event step the click lands in
        Action click;
        int parts;    // parts afterwards
        float angle;  // part 1's angle afterwards
        QSize part1;  // part 1's canvas afterwards
    };
    const Action none = [](ReentryFixture&) {};
    const Action clockwise = [](ReentryFixture& f) { f.e->controls().edit_buttons[edit_button_clockwise]->trigger(); };
    const Action correct = [](ReentryFixture& f) { f.e->controls().edit_buttons[edit_button_correct]->trigger(); };
    const Case cases[] = {
        // 30 typed is 330, and 顺时针90° then adds 270: 600 wraps once to 240, drawn.
        {"顺时针90° inside a typed 30", none, type_30, clockwise, 4, 240.0f, QSize()},
        // The correction drops the drawn turn; the quarter turn then turns the stored picture.
        {"顺时针90° inside a correction", type_30, correct, clockwise, 4, 0.0f, QSize(60, 80)},
        {"自动矫正 inside a typed 30", none, type_30, correct, 4, 0.0f, QSize(80, 60)},
        {"九等份 inside a split into halves", none,
         [](ReentryFixture& f) { f.e->controls().split_buttons[split_button_halves]->trigger(); },
         [](ReentryFixture& f) { f.e->controls().split_buttons[split_button_ninths]->trigger(); }, 9, 0.0f, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReentryFixture f;
        c.before(f);
        f.queue_in_step(1, [&] { c.click(f); });
        c.act(f);
        ASSERT_TRUE(f.step_reached());
        f.expect_one_list();
        EXPECT_EQ(f.e->part_count(), c.parts);
        EXPECT_EQ(f.parts().part(1).angle, c.angle);
        if (c.part1.isValid()) EXPECT_EQ(f.e->part_canvas(1)->size(), c.part1);
    }
}

// "保存当前图片" clicked while the part is being redrawn saves it as it is drawn afterwards,
// not the cleared canvas of the moment.
TEST(EditorReentry, ASaveClickedWhileThePartIsRedrawnSavesItAsDrawn) {
    ReentryFixture f;
    f.queue_in_step(1, [&] { f.e->controls().split_buttons[split_button_save_current]->trigger(); });
    type_30(f);
    ASSERT_TRUE(f.step_reached());
    const QStringList files = f.saved_files();
    ASSERT_EQ(files.size(), 1);
    QFile saved(f.saved_path(files[0]));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(pixels_of_file(saved.readAll()), pixels_of(*f.e->part_canvas(1)));
    EXPECT_EQ(f.parts().part(1).angle, 330.0f);
}

// The waits between the saves of all parts let the user act, but a correction clicked there
// still holds off other clicks while it redraws a part: a split clicked then runs after it,
// inside the same wait, and the saves go on with the new parts.
TEST(EditorReentry, ACorrectionClickedDuringTheSavesOfAllPartsStillHoldsOffASplit) {
    ReentryFixture f;
    const int first_wait = f.tp.clock.waits + 1;
    bool corrected = false;
    f.tp.clock.on_wait = [&](int wait) {
        if (wait != first_wait) return;
        f.queue_in_step(1, [&] { f.e->controls().split_buttons[split_button_ninths]->trigger(); });
        f.e->controls().edit_buttons[edit_button_correct]->trigger();
        corrected = f.step_reached();
        EXPECT_EQ(f.e->part_count(), 9) << "the split clicked during the correction has not run";
    };
    f.e->controls().split_buttons[split_button_save_all]->trigger();
    ASSERT_TRUE(corrected) << "the correction let no events run";
    f.expect_one_list();
    // Part 1 of the quarters, then parts 2 to 4 of the ninths.
    EXPECT_EQ(f.saved_files().size(), 4);
    EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{QStringLiteral("图片保存成功")});
}

}  // namespace
}  // namespace varudo::test
