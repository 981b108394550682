// Automatic correction of the editor's parts: one or all, from the button and from the two
// items of its menu; a drawn rotation is dropped, and a part that does not load is kept.
#include "editor_fixture.h"
#include "picture/correction_module.h"
#include "picture/imaging.h"

namespace varudo::test {
namespace {

struct CorrectFixture : EditorFixture {
    QImage preview = level_blocks(200, 160);
    EditorWindow* e = nullptr;
    CorrectFixture() {
        draw_preview(preview);
        check_split_mode(split_quarters);
        e = &open_editor();
    }
    QImage part_pixels(int k) const { return pixels_of(preview.copy(k % 2 * 100, k / 2 * 80, 100, 80)); }
    // Part k (from 1) shows a drawn rotation of 30 degrees.
    void turn_by_30(int k) {
        e->controls().tabs1->set_current(k);
        e->rotate_part(30);
        ASSERT_EQ(parts().part(k).angle, 30.0f);
        ASSERT_NE(e->part_canvas(k)->size(), QSize(100, 80));
    }
    bool shows_stored_picture(int k) {
        const Part& r = parts().part(k);
        return r.angle == 0.0f && pixels_of(*e->part_canvas(k)) == pixels_of(r.picture) &&
               pixels_of(r.picture) == part_pixels(k - 1);
    }
};

TEST(Correction, ButtonCorrectsTheCurrentPartOrAllAsTheMenuSays) {
    CorrectFixture f;
    for (int k = 1; k <= 4; ++k) f.turn_by_30(k);
    f.e->controls().tabs1->set_current(2);
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    EXPECT_TRUE(f.shows_stored_picture(2));
    for (int k : {1, 3, 4}) EXPECT_EQ(f.parts().part(k).angle, 30.0f) << k;
    EXPECT_EQ(f.e->part_canvas(2)->pos(), QPoint(0, 136));

    f.e->controls().correct_all_item->setChecked(true);
    f.e->controls().correct_single_item->setChecked(false);
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(f.shows_stored_picture(k)) << k;
}

TEST(Correction, MenuItemsMoveTheCheckAndCorrectAtOnce) {
    CorrectFixture f;
    // 单张 on 主图: only the check moves.
    f.e->controls().correct_all_item->trigger();
    EXPECT_TRUE(f.e->controls().correct_all_item->isChecked());
    EXPECT_FALSE(f.e->controls().correct_single_item->isChecked());
    for (int k = 1; k <= 4; ++k) f.turn_by_30(k);
    f.e->controls().tabs1->set_current(0);
    f.e->controls().correct_single_item->trigger();
    EXPECT_TRUE(f.e->controls().correct_single_item->isChecked());
    EXPECT_FALSE(f.e->controls().correct_all_item->isChecked());
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(f.parts().part(k).angle, 30.0f);

    // 单张 on 图片3 corrects the third part only.
    f.e->controls().tabs1->set_current(3);
    f.e->controls().correct_single_item->trigger();
    EXPECT_TRUE(f.shows_stored_picture(3));
    EXPECT_EQ(f.parts().part(2).angle, 30.0f);

    // 全部 on 主图 corrects every part; 主图 keeps showing the main picture.
    f.e->controls().tabs1->set_current(0);
    f.e->controls().correct_all_item->trigger();
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(f.shows_stored_picture(k)) << k;
    EXPECT_TRUE(f.e->main_picture_canvas()->isVisible());
    EXPECT_EQ(pixels_of(*f.e->main_picture_canvas()), pixels_of(f.preview));
}

TEST(Correction, APartThatDoesNotLoadIsKeptAndNoPartsMeansNothing) {
    CorrectFixture f;
    f.turn_by_30(1);
    const QImage shown = pixels_of(*f.e->part_canvas(1));
    const QImage stored = f.parts().part(1).picture;
    // The picture object cannot write the picture to its temporary file: a folder stands
    // where the file would go.
    ASSERT_TRUE(QDir().mkdir(f.tp.path_of(QStringLiteral("tempimg%1").arg(f.tp.clock.ms_since_start() % 1000))));
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    EXPECT_EQ(f.parts().part(1).picture, stored);
    EXPECT_EQ(f.parts().part(1).angle, 30.0f);
    EXPECT_EQ(pixels_of(*f.e->part_canvas(1)), shown);

    EditorFixture manual;
    manual.draw_preview(level_blocks(40, 40));
    manual.check_split_mode(split_manual);
    EditorWindow& e = manual.open_editor();
    e.controls().correct_all_item->trigger();
    EXPECT_TRUE(e.controls().correct_all_item->isChecked());
    EXPECT_TRUE(manual.parts().count() == 0);
    EXPECT_EQ(pixels_of(*e.main_picture_canvas()), pixels_of(level_blocks(40, 40)));
}

TEST(Correction, WithoutItsModuleEveryPartStaysAsItWasAndTheDebugLogSaysWhyOnce) {
    CorrectFixture f;
    for (int k = 1; k <= 4; ++k) f.turn_by_30(k);
    std::vector<Part> before;
    for (int k = 1; k <= 4; ++k) before.push_back(f.parts().part(k));
    std::vector<QImage> shown;
    for (int k = 1; k <= 4; ++k) shown.push_back(pixels_of(*f.e->part_canvas(k)));
    imaging::pretend_correction_missing(true);
    // No log yet: the reason waits for a correction made while 调试 is checked.
    f.e->controls().tabs1->set_current(2);
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    f.w().on_debug_item();
    ASSERT_TRUE(f.w().controls().debug_action->isChecked());
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    f.e->controls().correct_all_item->trigger();
    f.e->controls().correct_single_item->trigger();
    imaging::pretend_correction_missing(false);

    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.parts().part(k).picture, before[size_t(k - 1)].picture);
        EXPECT_EQ(f.parts().part(k).angle, 30.0f);
        EXPECT_EQ(pixels_of(*f.e->part_canvas(k)), shown[size_t(k - 1)]);
    }
    const QStringList log = debug_log_messages(f.tp);
    ASSERT_EQ(log.filter(QStringLiteral("自动矫正不可用")).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(
        log.filter(QStringLiteral("自动矫正不可用")).front().contains(QLatin1String(imaging::kCorrectionModule)));

    // With the correction back, the parts are straightened again.
    f.e->controls().edit_buttons[edit_button_correct]->trigger();
    EXPECT_TRUE(f.shows_stored_picture(2));
}

}  // namespace
}  // namespace varudo::test
