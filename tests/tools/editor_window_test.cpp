// The picture editor: opening from the main window, the part list, the splits as drawn on
// the preview, the layout of the shown tab, resizing and scrolling.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <QPushButton>
#include <QToolBar>
#include "platform/windows.h"

#include "editor_fixture.h"
#include "platform/status_bar.h"

namespace varudo::test {
namespace {

// Exercises the picture editor as a window: how it opens and closes, which canvases and records a
// split yields, and where its controls lie. Some tests open it modally through the main window,
// with a queued script or a timer acting as the user; the others take an EditorWindow from the
// fixture and work it step by step. Splits cut up the preview canvas, and their results are read
// through the editor and the shared AppState, where tab 0 is the whole picture and tab k goes with
// record k - 1. Shorter splits are compared with the beginning of this title list.
const QStringList kNinthsTabs = {QStringLiteral("主图"),  QStringLiteral("图片1"), QStringLiteral("图片2"),
                                 QStringLiteral("图片3"), QStringLiteral("图片4"), QStringLiteral("图片5"),
                                 QStringLiteral("图片6"), QStringLiteral("图片7"), QStringLiteral("图片8"),
                                 QStringLiteral("图片9")};

// What the scripted user saw while the editor was open.
struct Seen {
    QStringList tabs;
    // The starting values differ from what the tests expect of an opened editor, so a script that
    // did not run shows up as a failure.
    int current = -1;
    int canvases = -1, records = -1;
    bool main_canvas_shown = false;
    bool halves_stacked_checked = false, correct_single_checked = false;
    QString caption;
};

Seen look_at(QDialog& dialog) {
    auto& editor = static_cast<EditorWindow&>(dialog);
    Seen seen;
    seen.tabs = tab_titles(editor);
    seen.current = editor.current_tab();
    seen.canvases = editor.part_count();
    seen.records = editor.part_records().count();
    seen.main_canvas_shown = editor.main_picture_canvas() && editor.main_picture_canvas()->isVisible();
    seen.halves_stacked_checked = editor.controls().halves_stacked_item->isChecked();
    seen.correct_single_checked = editor.controls().correct_single_item->isChecked();
    seen.caption = editor.windowTitle();
    return seen;
}

TEST(EditorWindow, OpensFromEachSplitItemAndFromTheToolbarButtonInTheCheckedMode) {
    struct Case {
        int item;
        int parts;
    };
    const Case cases[] = {{split_halves_stacked, 2}, {split_halves_side, 2}, {split_quarters, 4},
                          {split_sixths, 6},         {split_ninths, 9},      {split_manual, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EditorFixture f;
        f.draw_preview(coordinate_picture(120, 90));
        Seen first, second;
        f.tp.windows.scripts.push_back([&](QDialog& d) {
            // The check has moved before the editor opened.
            for (int i = 0; i < 6; ++i) EXPECT_EQ(f.w().controls().split_actions[size_t(i)]->isChecked(), i == c.item);
            EXPECT_TRUE(d.isModal());
            EXPECT_EQ(d.parentWidget(), &f.w());
            first = look_at(d);
            // Marks changed in this opening do not outlive it.
            auto& editor = static_cast<EditorWindow&>(d);
            editor.controls().halves_side_by_side_item->trigger();
            editor.controls().correct_all_item->setChecked(true);
            editor.controls().correct_single_item->setChecked(false);
        });
        f.tp.windows.scripts.push_back([&](QDialog& d) { second = look_at(d); });
        f.w().controls().split_actions[size_t(c.item)]->trigger();
        // Closed: the canvases went with the window, the records (of the halves the user split
        // last) stay until the next opening.
        EXPECT_TRUE(f.w().findChildren<EditorWindow*>().isEmpty());
        EXPECT_EQ(f.parts().count(), 2);
        f.w().on_main_toolbar_click(MainToolbarButton::split);
        EXPECT_EQ(f.tp.windows.opened,
                  (std::vector<QString>{QStringLiteral("EditorWindow"), QStringLiteral("EditorWindow")}));

        for (const Seen* seen : {&first, &second}) {
            EXPECT_EQ(seen->caption, QStringLiteral("分割图片"));
            EXPECT_EQ(seen->tabs, kNinthsTabs.mid(0, c.parts + 1));
            EXPECT_EQ(seen->current, 0);
            EXPECT_EQ(seen->canvases, c.parts);
            EXPECT_EQ(seen->records, c.parts);
            EXPECT_TRUE(seen->main_canvas_shown);
            EXPECT_TRUE(seen->halves_stacked_checked);
            EXPECT_TRUE(seen->correct_single_checked);
        }
        EXPECT_EQ(f.w().editor_memory().manual_crop_mode, c.item == split_manual);
    }
}

TEST(EditorWindow, OpensAsTheProgramOpensItOnTheWindowSystemAndClosesFromItsFrame) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(120, 90));
    QtWindowRunner real;
    f.state->platform.windows = &real;
    QStringList tabs;
    bool main_enabled = true;
    // The user closes the editor once its own event loop runs (the opening lets events run
    // too, before the window is up).
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<EditorWindow*>(top);
            if (!editor || !editor->isVisible()) continue;
            tabs = tab_titles(*editor);
            main_enabled = QApplication::activeModalWidget() != editor;
            editor->close();
            user.stop();
        }
    });
    user.start();
    f.w().controls().split_actions[split_quarters]->trigger();
    EXPECT_EQ(tabs, kNinthsTabs.mid(0, 5));
    EXPECT_FALSE(main_enabled);
    EXPECT_TRUE(f.w().findChildren<EditorWindow*>().isEmpty());
    EXPECT_EQ(f.parts().count(), 4);
    EXPECT_EQ(f.w().findChildren<EditorWindow*>().size(), 0);
}

TEST(EditorWindow, EscNeitherClosesTheEditorNorLosesAPart) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(120, 90));
    f.check_split_mode(split_quarters);
    EditorWindow& e = f.open_editor();
    e.controls().tabs1->set_current(3);
    e.rotate_part(30);
    QTest::keyClick(&e, Qt::Key_Escape);
    QTest::keyClick(e.controls().tabs1, Qt::Key_Escape);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.result(), 0);
    EXPECT_EQ(tab_titles(e), kNinthsTabs.mid(0, 5));
    EXPECT_EQ(f.parts().part(3).angle, 30.0f);
    // Other keys still reach the window's controls.
    QTest::keyClick(e.controls().tabs1, Qt::Key_Left);
    EXPECT_EQ(e.current_tab(), 2);
}

TEST(EditorWindow, ManualCropModeShowsASameSizeCopyOfThePreviewAlone) {
    EditorFixture f;
    const QImage preview = coordinate_picture(130, 70);
    f.draw_preview(preview);
    f.check_split_mode(split_manual);
    EditorWindow& e = f.open_editor();
    EXPECT_EQ(tab_titles(e), QStringList{QStringLiteral("主图")});
    EXPECT_TRUE(f.parts().count() == 0);
    ASSERT_NE(e.main_picture_canvas(), nullptr);
    EXPECT_EQ(pixels_of(*e.main_picture_canvas()), pixels_of(preview));
    EXPECT_EQ(e.main_picture_canvas()->pos(), QPoint(0, 136));
}

// Every part of every split is the preview's rectangle, pixel for pixel, whatever the
// preview's size against the main window (a 1300 x 1900 page reaches far beyond it).
TEST(EditorWindow, EachPartHoldsItsRectangleOfThePreview) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{101, 751}, {102, 751}, {1300, 1900}};
    const SplitKind kinds[] = {SplitKind::halves_stacked, SplitKind::halves_side_by_side, SplitKind::quarters,
                               SplitKind::sixths, SplitKind::ninths};
    EditorFixture f;
    for (const Size& size : sizes) {
        const QImage preview = coordinate_picture(size.width, size.height);
        f.draw_preview(preview);
        EditorWindow& e = f.open_editor();
        for (SplitKind kind : kinds) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " kind " << int(kind));
            e.clear_parts();
            e.split_into(kind);
            const std::vector<QRect> rects = split_rectangles(kind, size.width, size.height);
            // Right after a split the last part's tab is current and every part canvas is listed.
            EXPECT_EQ(e.current_tab(), int(rects.size()));
            ASSERT_EQ(e.part_count(), int(rects.size()));
            ASSERT_NE(e.main_picture_canvas(), nullptr);
            EXPECT_EQ(pixels_of(*e.main_picture_canvas()), pixels_of(preview));
            for (int k = 1; k <= e.part_count(); ++k) {
                const QImage expected = pixels_of(preview.copy(rects[size_t(k - 1)]));
                EXPECT_EQ(pixels_of(*e.part_canvas(k)), expected) << "part " << k;
                EXPECT_EQ(pixels_of(f.parts().part(k).picture), expected) << "record " << k;
                EXPECT_EQ(f.parts().part(k).angle, 0.0f);
            }
        }
    }
}

TEST(EditorWindow, APreviewNarrowerThanItsColumnsStillGivesEveryPart) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(2, 1));
    f.check_split_mode(split_ninths);
    EditorWindow& e = f.open_editor();
    ASSERT_EQ(e.part_count(), 9);
    for (int k = 1; k <= 9; ++k) {
        // Parts 0 pixels wide and high keep one white pixel, so each is still a picture.
        EXPECT_EQ(e.part_canvas(k)->size(), QSize(1, 1));
        EXPECT_EQ(f.parts().part(k).picture.size(), QSize(1, 1)) << k;
    }
    e.controls().tabs1->set_current(9);
    e.controls().edit_buttons[edit_button_clockwise]->trigger();
    e.rotate_part(30);
    EXPECT_EQ(f.parts().part(9).angle, 30.0f);
}

TEST(EditorWindow, APreviewDrawnOverEarlierPagesIsSplitAsDrawn) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(80, 60));
    // A second page laid over the first with white left out: the preview now holds both.
    QImage second(80, 60, QImage::Format_RGB32);
    second.fill(Qt::white);
    // Column 40 is the first of the right half, 40 to 79, so the line lands in column 0 of part 2.
    for (int y = 0; y < 60; ++y) second.setPixel(40, y, qRgb(1, 2, 3));
    f.w().controls().preview_canvas->draw_picture(second, 0, 0, 80, 60, kWhite);
    const QImage drawn = pixels_of(*f.w().controls().preview_canvas);
    f.check_split_mode(split_halves_side);
    EditorWindow& e = f.open_editor();
    EXPECT_EQ(pixels_of(*e.part_canvas(2)), drawn.copy(40, 0, 40, 60));
    EXPECT_EQ(QColor(pixels_of(*e.part_canvas(2)).pixel(0, 5)), QColor(1, 2, 3));
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), drawn.copy(0, 0, 40, 60));
}

TEST(EditorWindow, TabChangeShowsTheNewCanvasUnscrolledAndScrollingMovesIt) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(1200, 1600));
    f.check_split_mode(split_quarters);
    EditorWindow& e = f.open_editor();
    // Part canvases are 600 x 800 in a 736 x 504 view: only vertical scrolling.
    e.controls().tabs1->set_current(2);
    Canvas* part = e.part_canvas(2);
    EXPECT_TRUE(part->isVisible());
    EXPECT_FALSE(e.part_canvas(1)->isVisible());
    EXPECT_FALSE(e.main_picture_canvas()->isVisible());
    EXPECT_EQ(part->pos(), QPoint(0, 136));
    EXPECT_EQ(e.controls().vscroll1->maximum(), 800 - 504);
    EXPECT_EQ(e.controls().hscroll1->maximum(), 0);
    e.controls().vscroll1->setValue(100);
    EXPECT_EQ(part->pos(), QPoint(0, 36));
    // The canvas shows only inside the view area, also when scrolled up over the toolbars.
    EXPECT_EQ(part->mask().boundingRect(), QRect(0, 100, 600, 504));

    e.controls().tabs1->set_current(0);
    Canvas* whole = e.main_picture_canvas();
    EXPECT_EQ(e.controls().vscroll1->value(), 0);
    EXPECT_FALSE(part->isVisible());
    EXPECT_TRUE(whole->isVisible());
    EXPECT_EQ(whole->pos(), QPoint(0, 136));
    EXPECT_EQ(e.controls().hscroll1->maximum(), 1200 - 736);
    e.controls().hscroll1->setValue(250);
    EXPECT_EQ(whole->pos(), QPoint(-250, 136));
    e.controls().tabs1->set_current(1);
    EXPECT_EQ(e.controls().hscroll1->value(), 0);
    EXPECT_EQ(e.part_canvas(1)->pos(), QPoint(0, 136));
}

TEST(EditorWindow, ControlsFollowTheWindowSize) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(50, 40));
    EditorWindow& e = f.open_editor();
    struct Geometry {
        const char* name;
        QRect rect;
    };
    auto check = [&](const std::vector<Geometry>& expected) {
        for (const Geometry& g : expected) {
            auto* control = e.findChild<QWidget*>(QString::fromUtf8(g.name));
            ASSERT_NE(control, nullptr) << g.name;
            EXPECT_EQ(control->geometry(), g.rect) << g.name;
        }
    };
    // The design.
    EXPECT_EQ(e.size(), QSize(754, 678));
    check({{"工具条1", {0, 0, 753, 36}},
           {"高级选择夹1", {0, 112, 754, 24}},
           {"纵向滚动条1", {736, 136, 18, 504}},
           {"横向滚动条1", {0, 640, 736, 18}},
           {"遮挡", {736, 640, 18, 18}},
           {"状态条1", {0, 657, 753, 20}},
           {"按钮1", {584, 72, 80, 32}}});
    e.resize(1000, 800);
    check({{"高级选择夹1", {0, 112, 1000, 24}},
           {"纵向滚动条1", {982, 136, 18, 626}},
           {"横向滚动条1", {0, 762, 982, 18}},
           {"遮挡", {982, 762, 18, 18}}});
    EXPECT_EQ(e.controls().toolbar2->width(), 1000);
    EXPECT_EQ(e.controls().canvas1->width(), 982);
    // A canvas no larger than the view area gets no scrolling.
    EXPECT_EQ(e.controls().vscroll1->maximum(), 0);
    EXPECT_EQ(e.controls().hscroll1->maximum(), 0);
    EXPECT_EQ(e.controls().status1->part_text(0), QStringLiteral("状态"));
}

TEST(EditorWindow, ToolbarButtonsAndTheirArrowsWorkFromTheMouse) {
    EditorFixture f;
    f.draw_preview(coordinate_picture(60, 60));
    EditorWindow& e = f.open_editor();
    auto button_of = [](QToolBar* bar, QAction* action) {
        return qobject_cast<QToolButton*>(bar->widgetForAction(action));
    };
    // A click on the arrow pops the menu once it is released there, and is no click.
    struct Arrow {
        QToolBar* bar;
        QAction* action;
        QMenu* menu;
    };
    for (const Arrow& a :
         {Arrow{e.controls().toolbar1, e.controls().split_buttons[split_button_halves], e.controls().halves_menu},
          Arrow{e.controls().toolbar2, e.controls().edit_buttons[edit_button_correct], e.controls().correct_menu}}) {
        QToolButton* button = button_of(a.bar, a.action);
        ASSERT_NE(button, nullptr);
        const QPoint at(button->width() - 3, button->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        EXPECT_FALSE(a.menu->isVisible()) << a.menu->objectName().toStdString();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        EXPECT_TRUE(a.menu->isVisible()) << a.menu->objectName().toStdString();
        a.menu->close();
    }
    EXPECT_EQ(e.part_count(), 2);
    // The button itself: 九等份 clicked.
    button_of(e.controls().toolbar1, e.controls().split_buttons[split_button_ninths])->click();
    EXPECT_EQ(e.part_count(), 9);
    EXPECT_EQ(e.controls().split_buttons[split_button_save_all]->text(), QStringLiteral("保存所有图片"));
    EXPECT_EQ(e.controls().edit_buttons[edit_button_clockwise]->text(), QStringLiteral("顺时针90°"));
    for (QAction* action : e.controls().edit_buttons) {
        if (!action->isSeparator()) EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    for (QAction* action : e.controls().split_buttons) {
        if (!action->isSeparator()) EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
}

}  // namespace
}  // namespace varudo::test
