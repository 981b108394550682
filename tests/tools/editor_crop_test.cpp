// "裁剪" in the picture editor: a part cropped through the crop window, and the parts that
// manual cropping adds from the main picture.
#include <QPushButton>

#include "editor_fixture.h"
#include "tools/crop_window.h"

namespace varudo::test {
namespace {

// A frame drawn in the crop window from one point to another, as the mouse draws it.
void draw_frame(CropWindow& w, QPoint from, QPoint to) {
    w.on_crop_mouse_down(from.x(), from.y());
    w.on_crop_mouse_move(to.x(), to.y());
    w.on_crop_mouse_up(to.x(), to.y());
}

CropWindow& crop_window(QDialog& d) { return dynamic_cast<CropWindow&>(d); }

// "裁剪" on the current tab, with one frame drawn and confirmed in the crop window; the crop
// window's scale.
float crop_with_frame(EditorFixture& f, EditorWindow& e, QPoint from, QPoint to) {
    float scale = 0;
    f.tp.windows.scripts.push_back([from, to, &scale](QDialog& d) {
        CropWindow& w = crop_window(d);
        scale = w.crop_scale();
        draw_frame(w, from, to);
        w.controls().confirm_button->click();
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    return scale;
}

struct PartCropCase {
    const char* name;
    QSize preview;  // split into halves one above the other
    QPoint from, to;
    QSize part;
    QPoint drawn_at;
};

TEST(EditorCrop, CropOfAPartKeepsTheFramedRectangleWithItsMargin) {
    const PartCropCase cases[] = {
        // Part 1000 x 1200: scale 0.5, corners (100, 50) and (400, 350).
        {"scale 0.5", {1000, 2400}, {100, 50}, {402, 350}, {604, 604}, {-198, -98}},
        {"scale 1", {400, 1200}, {300, 250}, {100, 50}, {202, 204}, {-98, -48}},
    };
    for (const PartCropCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        const QImage preview = coordinate_picture(c.preview.width(), c.preview.height());
        f.draw_preview(preview);
        EditorWindow& e = f.open_editor();
        e.select_tab(1);
        f.tp.windows.scripts.push_back([&](QDialog& d) {
            CropWindow& w = crop_window(d);
            EXPECT_EQ(d.parentWidget(), &e);
            draw_frame(w, c.from, c.to);
            w.controls().confirm_button->click();
            EXPECT_FALSE(d.isVisible());
        });
        e.controls().edit_buttons[edit_button_crop]->trigger();

        EXPECT_EQ(f.tp.windows.opened, std::vector<QString>{QStringLiteral("CropWindow")});
        ASSERT_EQ(e.part_canvas(1)->size(), c.part);
        const QImage expected =
            pixels_of(preview.copy(-c.drawn_at.x(), -c.drawn_at.y(), c.part.width(), c.part.height()));
        EXPECT_EQ(pixels_of(*e.part_canvas(1)), expected);
        EXPECT_EQ(pixels_of(f.parts().part(1).picture), expected);
        EXPECT_EQ(f.parts().part(1).angle, 0.0f);
        // The other half and the tab list are as they were; the part is shown unscrolled.
        EXPECT_EQ(tab_titles(e).size(), 3);
        EXPECT_EQ(e.part_canvas(2)->size(), QSize(c.preview.width(), c.preview.height() / 2));
        EXPECT_EQ(e.part_canvas(1)->pos(), QPoint(0, 136));
        EXPECT_TRUE(e.part_canvas(1)->isVisible());
    }
}

TEST(EditorCrop, TakesThePartAsShownAndClosingWithoutConfirmingChangesNothing) {
    EditorFixture f;
    // The upper half, part 1, is green.
    QImage preview = coordinate_picture(300, 1200);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x) preview.setPixel(x, y, qRgb(10, 200, 30));
    f.draw_preview(preview);
    EditorWindow& e = f.open_editor();
    e.select_tab(1);
    // The canvas shows the part turned, the record keeps its own picture.
    e.rotate_part(30.0f);
    Canvas& shown = *e.part_canvas(1);
    const QSize turned = shown.size();
    ASSERT_GT(turned.height(), 600);
    const QImage stored = f.parts().part(1).picture;

    bool confirmed = true;
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        draw_frame(crop_window(d), {10, 10}, {200, 300});
        d.close();
        confirmed = bool(crop_window(d).confirmed());
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(shown.size(), turned);
    EXPECT_EQ(f.parts().part(1).picture, stored);
    EXPECT_EQ(f.parts().part(1).angle, 30.0f);

    float scale = 0;
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        CropWindow& w = crop_window(d);
        // The window shows the part as its canvas shows it: turned, white in its corners.
        EXPECT_EQ(w.controls().canvas->image().pixel(150, 300), qRgb(10, 200, 30));
        EXPECT_EQ(w.controls().canvas->image().pixel(1, 1), qRgb(255, 255, 255));
        scale = w.crop_scale();
        draw_frame(w, {10, 10}, {200, 300});
        w.controls().confirm_button->click();
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    const CropPlacement place = crop_placement({10, 10}, {198, 300}, scale);
    EXPECT_EQ(shown.size(), QSize(place.width, place.height));
    EXPECT_EQ(pixels_of(f.parts().part(1).picture).pixel(100, 100), qRgb(10, 200, 30));
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
}

TEST(EditorCrop, PartTurnedBy30DegreesIsCroppedAsShownAndTurnsOnFromThere) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(300, 1200));
    EditorWindow& e = f.open_editor();
    e.select_tab(1);
    e.rotate_part(30.0f);
    ASSERT_EQ(f.parts().part(1).angle, 30.0f);
    const QImage shown = pixels_of(*e.part_canvas(1));
    ASSERT_GT(shown.height(), 600);  // the turned part's bounding box

    const float scale = crop_with_frame(f, e, {20, 30}, {220, 330});
    const CropPlacement place = crop_placement({20, 30}, {218, 330}, scale);
    const QSize cropped(place.width, place.height);
    ASSERT_EQ(e.part_canvas(1)->size(), cropped);
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), shown.copy(-place.left, -place.top, place.width, place.height));
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);

    // "顺时针90°" now turns the cropped picture by a quarter turn only, not by 120 degrees.
    e.controls().edit_buttons[edit_button_clockwise]->trigger();
    EXPECT_EQ(e.part_canvas(1)->size(), cropped.transposed());
    EXPECT_EQ(f.parts().part(1).angle, 0.0f);
}

TEST(EditorCrop, FrameWithoutAreaLeavesAWhitePart) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(300, 1200));
    EditorWindow& e = f.open_editor();
    e.select_tab(2);
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        CropWindow& w = crop_window(d);
        draw_frame(w, {50, 50}, {250, 400});
        // The top edge pulled below the bottom one.
        w.on_crop_handle_down(CropHandle::top_middle);
        w.on_crop_mouse_move(0, 500);
        w.on_crop_mouse_up(0, 500);
        w.controls().confirm_button->click();
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    Canvas& part = *e.part_canvas(2);
    ASSERT_EQ(part.size(), QSize(202, 1));
    for (int x = 0; x < 202; ++x) ASSERT_EQ(pixels_of(part).pixel(x, 0), qRgb(255, 255, 255)) << x;
    EXPECT_EQ(f.parts().part(2).picture.size(), QSize(202, 1));
}

TEST(EditorCrop, ManualCropAddsAPartAtEveryConfirmFromTheMainPicture) {
    EditorFixture f;
    const QImage preview = coordinate_picture(1000, 1500);
    f.draw_preview(preview);
    f.check_split_mode(split_manual);
    EditorWindow& e = f.open_editor();
    ASSERT_EQ(tab_titles(e), QStringList{QStringLiteral("主图")});

    // The other edit buttons do nothing on the main tab.
    for (int index : {2, 3, 4, 5, 6}) e.controls().edit_buttons[size_t(index)]->trigger();
    EXPECT_EQ(tab_titles(e).size(), 1);
    EXPECT_TRUE(f.tp.windows.opened.empty());
    EXPECT_TRUE(f.tp.dialogs.log.empty());

    std::vector<QStringList> tabs_seen;
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        CropWindow& w = crop_window(d);
        EXPECT_EQ(w.controls().canvas->size(), QSize(400, 600));
        draw_frame(w, {100, 100}, {300, 400});
        w.controls().confirm_button->click();
        tabs_seen.push_back(tab_titles(e));
        draw_frame(w, {0, 0}, {400, 600});
        w.controls().confirm_button->click();
        w.controls().confirm_button->click();
        tabs_seen.push_back(tab_titles(e));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(e.current_tab(), 3);
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();

    const QStringList all = {QStringLiteral("主图"), QStringLiteral("图片1"), QStringLiteral("图片2"),
                             QStringLiteral("图片3")};
    ASSERT_EQ(tabs_seen.size(), 2u);
    EXPECT_EQ(tabs_seen[0], all.mid(0, 2));
    EXPECT_EQ(tabs_seen[1], all);
    EXPECT_EQ(tab_titles(e), all);
    ASSERT_EQ(e.part_count(), 3);
    ASSERT_EQ(f.parts().count(), 3);
    // The scale a hair above 0.4: 498 x 753 drawn at (-247, -247).
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), pixels_of(preview.copy(247, 247, 498, 753)));
    EXPECT_EQ(pixels_of(f.parts().part(1).picture), pixels_of(*e.part_canvas(1)));
    // The whole canvas: corners (0, 0) and (398, 600), the picture at (2, 2) with a white
    // margin; the quotients a hair below 995 and 1500 truncate.
    Canvas& whole = *e.part_canvas(2);
    ASSERT_EQ(whole.size(), QSize(998, 1503));
    EXPECT_EQ(pixels_of(whole).pixel(2, 2), preview.pixel(0, 0));
    EXPECT_EQ(pixels_of(whole).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(pixels_of(whole).pixel(997, 1502), qRgb(255, 255, 255));
    EXPECT_EQ(pixels_of(*e.part_canvas(3)), pixels_of(whole));
    for (int k = 1; k <= f.parts().count(); ++k) EXPECT_EQ(f.parts().part(k).angle, 0.0f);
    EXPECT_EQ(e.current_tab(), 3);
    EXPECT_TRUE(e.part_canvas(3)->isVisible());
    EXPECT_FALSE(e.part_canvas(1)->isVisible());

    // A crop of a part in manual-crop mode adds parts too; the one added last stays as made.
    e.select_tab(1);
    crop_with_frame(f, e, {10, 10}, {110, 210});
    ASSERT_EQ(tab_titles(e).size(), 5);
    EXPECT_EQ(e.current_tab(), 4);
    const float s = float(600.0 / 753);
    const CropPlacement place = crop_placement({10, 10}, {108, 210}, s);
    EXPECT_EQ(e.part_canvas(4)->size(), QSize(place.width, place.height));
    EXPECT_EQ(e.part_canvas(1)->size(), QSize(498, 753));

    // The split buttons still replace the parts.
    e.controls().split_buttons[split_button_quarters]->trigger();
    EXPECT_EQ(tab_titles(e).size(), 5);
    EXPECT_EQ(e.part_canvas(1)->size(), QSize(500, 750));
}

// A frame dragged so far beyond the picture that its part could not be held: nothing is
// cropped, the user is told, and the part keeps its picture, size and drawn turn.
TEST(EditorCrop, AFrameWhosePartWouldBeTooLargeIsRefusedAndThePartKept) {
    const QString refused = QStringLiteral("裁减区域太大，请重新框选");
    EditorFixture f;
    f.draw_preview(coordinate_picture(300, 1200));
    EditorWindow& e = f.open_editor();
    e.select_tab(1);
    e.rotate_part(30.0f);
    const Part before = f.parts().part(1);
    const QImage shown = pixels_of(*e.part_canvas(1));

    // The part is 600 high, so the crop canvas shows it at its own size: 150000 columns.
    crop_with_frame(f, e, {0, 0}, {150000, 300});
    ASSERT_EQ(f.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.messages[0].text, refused);
    EXPECT_EQ(f.tp.dialogs.messages[0].buttons, Buttons::ok);
    EXPECT_EQ(f.tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), shown);
    EXPECT_EQ(f.parts().part(1).picture, before.picture);
    EXPECT_EQ(f.parts().part(1).angle, 30.0f);

    // In manual-crop mode the refused frame adds no part, and the window stays open for another.
    f.tp.dialogs.messages.clear();
    f.check_split_mode(split_manual);
    EditorWindow& m = f.open_editor();
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        CropWindow& w = crop_window(d);
        draw_frame(w, {0, 0}, {150000, 300});
        w.controls().confirm_button->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(tab_titles(m).size(), 1);
        draw_frame(w, {10, 10}, {110, 210});
        w.controls().confirm_button->click();
    });
    m.controls().edit_buttons[edit_button_crop]->trigger();
    EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{refused});
    EXPECT_EQ(tab_titles(m), (QStringList{QStringLiteral("主图"), QStringLiteral("图片1")}));
    EXPECT_EQ(f.parts().count(), 1);
    EXPECT_EQ(m.controls().copies->copy_count(), 2);
}

// A picture more than about 55 times wider than high is shown on the widest crop canvas at one
// scale across and down, so the part is the columns the frame was drawn over.
TEST(EditorCrop, APictureWiderThanTheCropCanvasIsCroppedWhereFramed) {
    EditorFixture f;
    // Stripes 500 columns wide, each its own colour.
    QImage preview(40000, 120, QImage::Format_RGB32);
    for (int y = 0; y < preview.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(preview.scanLine(y));
        for (int x = 0; x < preview.width(); ++x) row[x] = qRgb(x / 500, 255 - x / 500, 128);
    }
    f.draw_preview(preview);
    EditorWindow& e = f.open_editor();
    e.select_tab(1);  // the top half, 40000 x 60
    QRgb framed = 0;
    f.tp.windows.scripts.push_back([&](QDialog& d) {
        CropWindow& w = crop_window(d);
        EXPECT_EQ(w.controls().canvas->width(), 32767);
        EXPECT_EQ(w.crop_scale(), float(32767.0 / 40000));
        // 60 rows at that scale are 49 rows; below them the canvas stays blank.
        EXPECT_EQ(w.controls().canvas->image().pixel(16500, 48), preview.pixel(20142, 59));
        EXPECT_EQ(w.controls().canvas->image().pixel(16500, 49), qRgb(255, 255, 255));
        framed = w.controls().canvas->image().pixel(16500, 5);
        draw_frame(w, {16500, 5}, {16600, 40});
        w.controls().confirm_button->click();
    });
    e.controls().edit_buttons[edit_button_crop]->trigger();
    // Stripe 40 (columns 20000 to 20499) lies under the frame, which covers columns 20142 to
    // 20262 of the picture.
    ASSERT_EQ(framed, qRgb(40, 215, 128));
    const QImage part = pixels_of(*e.part_canvas(1));
    ASSERT_EQ(part.size(), QSize(123, 46));
    for (int y = 2; y < part.height() - 2; ++y)
        for (int x = 2; x < part.width() - 2; ++x) ASSERT_EQ(part.pixel(x, y), framed) << x << ", " << y;
}

}  // namespace
}  // namespace varudo::test
