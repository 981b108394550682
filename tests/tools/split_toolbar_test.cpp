// The split and save toolbar of the picture editor: splitting afresh, the halves direction
// menu, saving the current part and every part.
#include <QToolBar>

#include <QPushButton>
#include <QTransform>

#include "editor_fixture.h"
#include "platform/dialogs.h"
#include "tools/crop_window.h"

namespace varudo::test {
namespace {

// Drives the split and save buttons of an opened editor and judges them by what the user would
// find: tab titles, canvas pixels, saved files and message boxes. Each test draws a preview and,
// where the split matters, picks the split mode before opening the editor, since the parts shown
// at opening come from it. Saving is timed by the fixture's clock, whose wait hook lets a test act
// in the middle of a save.
QStringList titles_for(int parts) {
    QStringList out{QStringLiteral("主图")};
    for (int k = 1; k <= parts; ++k) out << QStringLiteral("图片%1").arg(k);
    return out;
}

TEST(SplitToolbar, ButtonsAndDirectionItemsSplitAfresh) {
    EditorFixture f;
    const QImage preview = coordinate_picture(90, 60);
    f.draw_preview(preview);
    f.check_split_mode(split_halves_side);
    EditorWindow& e = f.open_editor();
    // Opened side by side, but 二等份 splits one above the other: 横向分割 is checked at opening.
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), pixels_of(preview.copy(0, 0, 45, 60)));
    e.controls().split_buttons[split_button_halves]->trigger();
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), pixels_of(preview.copy(0, 0, 90, 30)));

    struct Step {
        const char* what;
        std::function<void()> act;
        int parts;
    };
    const Step steps[] = {
        {"九等份", [&] { e.controls().split_buttons[split_button_ninths]->trigger(); }, 9},
        {"竖向分割 while nine parts are shown", [&] { e.controls().halves_side_by_side_item->trigger(); }, 2},
        {"四等份", [&] { e.controls().split_buttons[split_button_quarters]->trigger(); }, 4},
        {"六等份", [&] { e.controls().split_buttons[split_button_sixths]->trigger(); }, 6},
        {"手动分割 changes nothing", [&] { e.controls().split_buttons[split_button_manual]->trigger(); }, 6},
        {"横向分割", [&] { e.controls().halves_stacked_item->trigger(); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        e.controls().tabs1->set_current(1);
        step.act();
        EXPECT_EQ(tab_titles(e), titles_for(step.parts));
        EXPECT_EQ(e.part_count(), step.parts);
        EXPECT_EQ(int(f.parts().count()), step.parts);
        if (std::string(step.what) != "手动分割 changes nothing") EXPECT_EQ(e.current_tab(), 0);
    }
    // The direction items work as a radio group, and set the direction of later clicks.
    e.controls().halves_side_by_side_item->trigger();
    EXPECT_TRUE(e.controls().halves_side_by_side_item->isChecked());
    EXPECT_FALSE(e.controls().halves_stacked_item->isChecked());
    e.controls().split_buttons[split_button_halves]->trigger();
    EXPECT_EQ(pixels_of(*e.part_canvas(2)), pixels_of(preview.copy(45, 0, 45, 60)));
    // A re-split leaves the main window's split mode alone.
    EXPECT_EQ(f.w().checked_split_mode(), int(split_halves_side));
}

TEST(SplitToolbar, SaveCurrentSavesThePartAsShownAndNothingOnTheMainTab) {
    EditorFixture f;
    const QImage preview = coordinate_picture(64, 40);
    f.draw_preview(preview);
    EditorWindow& e = f.open_editor();
    e.controls().split_buttons[split_button_save_current]->trigger();
    EXPECT_TRUE(f.saved_files().isEmpty());
    EXPECT_TRUE(f.tp.dialogs.messages.empty());

    e.controls().tabs1->set_current(2);
    e.controls().split_buttons[split_button_save_current]->trigger();
    ASSERT_EQ(f.saved_files().size(), 1);
    QFile file(f.saved_path(f.saved_files()[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pixels_of_file(file.readAll()), pixels_of(preview.copy(0, 20, 64, 20)));
    EXPECT_TRUE(f.tp.dialogs.messages.empty());
    EXPECT_EQ(f.w().controls().history_list->topLevelItemCount(), 1);
}

// A part's whole road, from the split through a quarter turn and a crop to the save: the file
// holds what the tab shows, the cropped part of the turned half.
TEST(SplitToolbar, APartTurnedAndCroppedIsSavedAsItsTabShowsIt) {
    EditorFixture f;
    const QImage preview = coordinate_picture(120, 160);
    f.draw_preview(preview);
    EditorWindow& e = f.open_editor();
    e.select_tab(1);
    e.controls().edit_buttons[edit_button_clockwise]->trigger();
    // The turned half is 80 x 120, shown 600 high in the crop window: 5 crop-canvas pixels to
    // one. The corners (50, 100) and (298, 400) frame 53 x 64 pixels from (8, 18) on.
    f.tp.windows.scripts.push_back([](QDialog& d) {
        auto& w = dynamic_cast<CropWindow&>(d);
        w.on_crop_mouse_down(50, 100);
        w.on_crop_mouse_move(300, 400);
        w.on_crop_mouse_up(300, 400);
        w.controls().confirm_button->click();
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    e.controls().split_buttons[split_button_save_current]->trigger();

    const QImage turned = pixels_of(preview.copy(0, 0, 120, 80).transformed(QTransform().rotate(90)));
    const QImage expected = turned.copy(8, 18, 53, 64);
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), expected);
    ASSERT_EQ(f.saved_files().size(), 1);
    QFile file(f.saved_path(f.saved_files()[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pixels_of_file(file.readAll()), expected);
    EXPECT_EQ(f.w().controls().history_list->topLevelItemCount(), 1);
}

TEST(SplitToolbar, SaveAllWritesEachPartUnderItsOwnNameAndSaysSoOnce) {
    EditorFixture f;
    const QImage preview = coordinate_picture(80, 60);
    f.draw_preview(preview);
    f.check_split_mode(split_quarters);
    EditorWindow& e = f.open_editor();
    const qint64 before = f.tp.clock.ms_since_start();
    std::vector<int> files_at_message;
    f.tp.dialogs.on_message = [&](const ScriptedDialogs::Shown&) {
        files_at_message.push_back(f.saved_files().size());
    };
    e.controls().split_buttons[split_button_save_all]->trigger();

    const QStringList files = f.saved_files();
    ASSERT_EQ(files.size(), 4);
    EXPECT_GE(f.tp.clock.ms_since_start() - before, 4000);
    for (int k = 0; k < 4; ++k) {
        QFile file(f.saved_path(files[k]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Names are time stamps a second apart, so their order is the parts' order.
        EXPECT_EQ(pixels_of_file(file.readAll()), pixels_of(preview.copy(k % 2 * 40, k / 2 * 30, 40, 30))) << k;
    }
    ASSERT_EQ(f.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.messages[0].text, QStringLiteral("图片保存成功"));
    EXPECT_EQ(f.tp.dialogs.messages[0].icon, Icon::information);
    EXPECT_EQ(f.tp.dialogs.messages[0].buttons, Buttons::ok);
    EXPECT_EQ(files_at_message, std::vector<int>{4});
}

TEST(SplitToolbar, SaveAllWithoutPartsOnlySaysSo) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(20, 20));
    f.check_split_mode(split_manual);
    EditorWindow& e = f.open_editor();
    const int waits = f.tp.clock.waits;
    e.controls().split_buttons[split_button_save_all]->trigger();
    EXPECT_TRUE(f.saved_files().isEmpty());
    EXPECT_EQ(f.tp.clock.waits, waits);
    EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{QStringLiteral("图片保存成功")});
}

TEST(SplitToolbar, SaveAllStopsAtTheEndOfAListThatShrankDuringAWait) {
    EditorFixture f;
    const QImage preview = coordinate_picture(90, 90);
    f.draw_preview(preview);
    f.check_split_mode(split_ninths);
    EditorWindow& e = f.open_editor();
    // During the first wait the user splits into halves: part 2 of the halves is saved next,
    // and the loop ends there.
    f.tp.clock.on_wait = [&](int wait) {
        if (wait == 1) e.controls().split_buttons[split_button_halves]->trigger();
    };
    e.controls().split_buttons[split_button_save_all]->trigger();
    const QStringList files = f.saved_files();
    ASSERT_EQ(files.size(), 2);
    QFile second(f.saved_path(files[1]));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(pixels_of_file(second.readAll()), pixels_of(preview.copy(0, 45, 90, 45)));
    EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{QStringLiteral("图片保存成功")});
}

}  // namespace
}  // namespace varudo::test
