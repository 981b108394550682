// The controls the picture editor builds on: tab strip, line, status bar, the canvas's
// pointer, mouse capture and clipping, canvases copied from a template, the real-number
// input box and modal windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QTimer>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/dialogs.h"
#include "platform/line_control.h"
#include "platform/status_bar.h"
#include "platform/tab_control.h"
#include "platform/windows.h"
#include "support/doubles/scripted_dialogs.h"
#include "support/doubles/scripted_windows.h"

using namespace varudo;

namespace {

// The out-of-range and repeated calls are mixed in with the valid ones, so the recorded list
// proves that just two selections, 2 and then 0, really changed the current tab.
TEST(TabControl, AddsSelectsAndDeletesTabsByIndex) {
    TabControl tabs;
    std::vector<int> changes;
    QObject::connect(&tabs, &TabControl::current_tab_changed, [&](int index) { changes.push_back(index); });
    EXPECT_EQ(tabs.add_tab(QStringLiteral("主图")), 0);
    EXPECT_EQ(tabs.add_tab(QStringLiteral("图片1")), 1);
    EXPECT_EQ(tabs.add_tab(QStringLiteral("图片2")), 2);
    EXPECT_EQ(tabs.tab_count(), 3);
    EXPECT_EQ(tabs.title(2), QStringLiteral("图片2"));
    // Whatever adding the tabs reported is dropped here, so the later checks see only what
    // set_current and delete_tab raise.
    changes.clear();

    tabs.set_current(2);
    tabs.set_current(2);  // no change, no event
    tabs.set_current(7);  // outside: ignored
    EXPECT_EQ(tabs.current(), 2);
    EXPECT_EQ(changes, std::vector<int>{2});

    tabs.set_current(0);
    // Deleting index 1 closes the gap, so the title at index 2 moves down to 1. The current tab 0
    // lies before the deleted one: it stays current and no event follows.
    tabs.delete_tab(1);
    // Two tabs are left by now, so index 5 names none and the count stays at 2.
    tabs.delete_tab(5);
    EXPECT_EQ(tabs.tab_count(), 2);
    EXPECT_EQ(tabs.title(1), QStringLiteral("图片2"));
    EXPECT_EQ(tabs.current(), 0);
    EXPECT_EQ(changes, (std::vector<int>{2, 0}));
}

// Which pixels of a white 60 x 60 window a line drew black.
template <class Kind>
std::vector<QPoint> drawn_pixels(Kind kind, int left, int top, int width, int height) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(60, 60);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* line = new LineControl(kind, &window);
    line->set_left(left);
    line->set_top(top);
    line->set_line_width(width);
    line->set_line_height(height);
    window.show();
    QImage image(60, 60, QImage::Format_RGB32);
    window.render(&image);
    std::vector<QPoint> out;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (qGray(image.pixel(x, y)) < 128) out.push_back(QPoint(x, y));
    return out;
}

bool contains(const std::vector<QPoint>& pixels, QPoint p) {
    return std::find(pixels.begin(), pixels.end(), p) != pixels.end();
}

TEST(LineControl, ReadsBackEveryNumberAsWrittenNegativeOnesIncluded) {
    LineControl line(LineControl::Diagonal::rising);
    // Each row holds left, top, width and height. One line object takes all the rows in turn, so a
    // value left over from the row before would show. Negative sizes must come back with their
    // sign, since they also decide which way the line runs.
    const int cases[][4] = {{560, 0, 100, 100}, {544, -32, 100, 100}, {10, 20, -30, -40}, {0, 0, 0, 0}, {-5, 7, 1, -1}};
    for (const auto& c : cases) {
        line.set_left(c[0]);
        line.set_top(c[1]);
        line.set_line_width(c[2]);
        line.set_line_height(c[3]);
        EXPECT_EQ(line.left(), c[0]);
        EXPECT_EQ(line.top(), c[1]);
        EXPECT_EQ(line.line_width(), c[2]);
        EXPECT_EQ(line.line_height(), c[3]);
    }
    line.set_shown(false);
    EXPECT_FALSE(line.shown());
    line.set_shown(true);
    EXPECT_TRUE(line.shown());
}

TEST(LineControl, DrawsItsDiagonalFromCornerToCorner) {
    using D = LineControl::Diagonal;
    // A size of n covers n pixels, the first included: left 10 with width 20 ends at 10 + 20 - 1 =
    // 29. A negative size counts the other way from the same start: left 40 with width -20 covers
    // 40 down to 21.
    struct Case {
        const char* name;
        D diagonal;
        int left, top, width, height;
        QPoint from, to;  // the two end pixels
        // One pixel for each step along the longer side: a 20 x 10 line covers 20 pixels, not 200.
        // Sizes 0 and 1 both give a line one pixel thick.
        int pixels;       // how many pixels the line covers
    };
    // A negative size also mirrors the diagonal. Rising with top 40 and height -10 runs from (10,
    // 31) down to (29, 40), which looks like a falling line.
    const Case cases[] = {
        {"rising: bottom-left to top-right", D::rising, 10, 10, 20, 10, {10, 19}, {29, 10}, 20},
        {"falling: top-left to bottom-right", D::falling, 10, 10, 20, 10, {10, 10}, {29, 19}, 20},
        {"height 0 is horizontal", D::rising, 5, 30, 40, 0, {5, 30}, {44, 30}, 40},
        {"height 1 is horizontal", D::falling, 5, 30, 40, 1, {5, 30}, {44, 30}, 40},
        {"width 0 is vertical", D::falling, 12, 3, 0, 50, {12, 3}, {12, 52}, 50},
        {"width 1 is vertical", D::rising, 12, 3, 1, 50, {12, 52}, {12, 3}, 50},
        {"negative width runs to the left", D::falling, 40, 10, -20, 10, {40, 10}, {21, 19}, 20},
        {"negative height runs upward", D::rising, 10, 40, 20, -10, {10, 31}, {29, 40}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = drawn_pixels(c.diagonal, c.left, c.top, c.width, c.height);
        EXPECT_TRUE(contains(pixels, c.from));
        EXPECT_TRUE(contains(pixels, c.to));
        EXPECT_EQ(int(pixels.size()), c.pixels);
        // The end pixels and the count alone would accept a line that strays on its way, so each
        // pixel must also lie in the box spanned by the two ends.
        for (QPoint p : pixels) {
            EXPECT_GE(p.x(), std::min(c.from.x(), c.to.x()));
            EXPECT_LE(p.x(), std::max(c.from.x(), c.to.x()));
            EXPECT_GE(p.y(), std::min(c.from.y(), c.to.y()));
            EXPECT_LE(p.y(), std::max(c.from.y(), c.to.y()));
        }
    }
}

TEST(LineControl, HorizontalAndVerticalLinesRunAlongTheirLengthAndVanishAtZero) {
    using R = LineControl::Run;
    struct Case {
        const char* name;
        R run;
        int left, top, width, height;
        std::vector<QPoint> ends;  // the two end pixels, none when nothing is drawn
        int pixels;
    };
    const Case cases[] = {
        {"horizontal, 1 high", R::horizontal, 5, 30, 40, 1, {{5, 30}, {44, 30}}, 40},
        {"horizontal, its height no thickness", R::horizontal, 5, 30, 40, 7, {{5, 30}, {44, 30}}, 40},
        {"vertical, 1 wide", R::vertical, 12, 3, 1, 50, {{12, 3}, {12, 52}}, 50},
        {"vertical, negative height runs upward", R::vertical, 12, 40, 1, -10, {{12, 31}, {12, 40}}, 10},
        {"horizontal, 1 long", R::horizontal, 20, 20, 1, 1, {{20, 20}, {20, 20}}, 1},
        {"horizontal, 0 long", R::horizontal, 20, 20, 0, 1, {}, 0},
        {"vertical, 0 long", R::vertical, 20, 20, 1, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = drawn_pixels(c.run, c.left, c.top, c.width, c.height);
        EXPECT_EQ(int(pixels.size()), c.pixels);
        for (QPoint end : c.ends) EXPECT_TRUE(contains(pixels, end)) << end.x() << "," << end.y();
        LineControl line(c.run);
        line.set_left(c.left);
        line.set_top(c.top);
        line.set_line_width(c.width);
        line.set_line_height(c.height);
        // The numbers read back as written.
        EXPECT_EQ(line.line_width(), c.width);
        EXPECT_EQ(line.line_height(), c.height);
    }
}

TEST(StatusBar, WritesAndReadsEachPart) {
    // One width makes two parts: the bar has one part more than the widths it is given. Only part
    // 0 gets a text here, so part 1 starts empty.
    StatusBar bar({50}, {QStringLiteral("状态")});
    EXPECT_EQ(bar.part_count(), 2);
    EXPECT_EQ(bar.part_text(0), QStringLiteral("状态"));
    EXPECT_EQ(bar.part_text(1), QString());
    bar.set_part_text(1, QStringLiteral("当前角度   185.7106"));
    // Index 2 is past the last part. The write is ignored, leaves its neighbours alone, and
    // reading that index gives an empty string.
    bar.set_part_text(2, QStringLiteral("nowhere"));
    EXPECT_EQ(bar.part_text(1), QStringLiteral("当前角度   185.7106"));
    EXPECT_EQ(bar.part_text(0), QStringLiteral("状态"));
    EXPECT_EQ(bar.part_text(2), QString());
}

TEST(Canvas, PointerCaptureAndClip) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(300, 300);
    auto* a = new Canvas(&window);
    auto* b = new Canvas(&window);
    // The canvas is larger than its 300 x 300 window, as a scrolled picture is, so the clip below
    // lies wholly within it before and after the move.
    a->setGeometry(0, 100, 400, 400);
    b->setGeometry(0, 0, 50, 50);
    window.show();

    a->set_pointer(Pointer::rotate_armed);
    // The pointer can be set by name or by number and is read back as a number.
    EXPECT_EQ(a->pointer(), 2);
    a->set_pointer(0);
    EXPECT_EQ(a->pointer(), int(Pointer::arrow));

    // The holder is asked for through a free function because the capture is shared by all
    // canvases and belongs to none of them.
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    a->capture_mouse();
    EXPECT_TRUE(a->has_mouse_capture());
    b->capture_mouse();  // one capture at a time
    EXPECT_FALSE(a->has_mouse_capture());
    EXPECT_EQ(mouse_capture_holder(), b);
    release_mouse_capture();
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    release_mouse_capture();  // nothing held: nothing happens

    // The view area from (0, 100) to (200, 250): the canvas shows only its part inside it,
    // also after it has been scrolled by moving it.
    a->set_clip(QRect(0, 100, 200, 150));
    // The clip is given in the window's coordinates but the mask is in the canvas's own, so the
    // canvas position is subtracted: (0, 100) - (0, 100) = (0, 0).
    EXPECT_EQ(a->mask().boundingRect(), QRect(0, 0, 200, 150));
    a->move(-30, 60);
    // No second set_clip is needed: moving the canvas works the mask out again. With the canvas at
    // (-30, 60) the clip's corner becomes (0 + 30, 100 - 60) = (30, 40), and its size stays.
    EXPECT_EQ(a->mask().boundingRect(), QRect(30, 40, 200, 150));
    a->set_clip(QRect());
    // An empty mask means no mask in Qt, so a null rectangle shows the whole canvas again instead
    // of hiding it.
    EXPECT_TRUE(a->mask().isEmpty());
}

// A window with a hidden template canvas, set up with values that differ from the defaults so that
// a copy's settings can be traced to it. The window owns the template. Tests declare this before
// their CanvasCopies, so the copies object is destroyed first, while the template it refers to
// still exists.
struct CopiesWindow {
    QWidget window;
    Canvas* templ;
    CopiesWindow() {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(400, 400);
        templ = new Canvas(&window, QColor(10, 20, 30));
        templ->setObjectName(QStringLiteral("画板1"));
        templ->setGeometry(0, 136, 120, 80);
        templ->set_pointer(Pointer::rotate_armed);
        // Hidden explicitly before the window is shown, because showing a parent also shows those
        // children that were not hidden by a call.
        templ->hide();
        window.show();
    }
};

TEST(CanvasCopies, CopyStartsWithTheTemplatesSettings) {
    CopiesWindow w;
    CanvasCopies copies(*w.templ);
    const ComponentRef ref = copies.make_copy();
    Canvas* copy = copies.canvas(ref);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, w.templ);
    EXPECT_EQ(copy->parentWidget(), &w.window);
    EXPECT_EQ(copy->geometry(), QRect(0, 136, 120, 80));
    EXPECT_TRUE(copy->isHidden());
    EXPECT_EQ(copy->background(), QColor(10, 20, 30));
    // Looks at the image itself, since a copy could report the right background colour and still
    // not be painted with it.
    EXPECT_EQ(QColor(copy->image().pixel(5, 5)), QColor(10, 20, 30));
    EXPECT_EQ(copy->pointer(), 2);
    EXPECT_EQ(copy->objectName(), QStringLiteral("画板1"));
    // Its own settings after that are its own.
    copy->resize(30, 20);
    copy->show();
    EXPECT_EQ(w.templ->size(), QSize(120, 80));
    EXPECT_TRUE(w.templ->isHidden());
    // A shown template gives shown copies.
    w.templ->show();
    // Whether a copy is shown is taken from the template at the moment of copying, so this one
    // differs from the first.
    EXPECT_FALSE(copies.canvas(copies.make_copy())->isHidden());
}

// Handlers are connected once, to the copies object. It passes on the signals of the template and
// of each copy, and raised_by() tells the handler which canvas it is working for.
TEST(CanvasCopies, EveryCopyRunsTheTemplatesHandlersAndNamesItself) {
    CopiesWindow w;
    CanvasCopies copies(*w.templ);
    const ComponentRef first = copies.make_copy();
    const ComponentRef second = copies.make_copy();
    EXPECT_FALSE(first == second);
    struct Seen {
        const char* what;
        ComponentRef by;
        int x, y;
    };
    // The source is stored while the handler runs, because raised_by() is back to an empty
    // reference once the signal has been delivered.
    std::vector<Seen> seen;
    QObject::connect(&copies, &CanvasCopies::mouse_pressed, [&](int, int x, int y) {
        seen.push_back({"press", copies.raised_by(), x, y});
    });
    QObject::connect(&copies, &CanvasCopies::mouse_moved, [&](int x, int y) {
        seen.push_back({"move", copies.raised_by(), x, y});
    });
    QObject::connect(&copies, &CanvasCopies::mouse_released, [&](int, int x, int y) {
        seen.push_back({"release", copies.raised_by(), x, y});
    });
    // The second copy goes first, so that a source taken from the order of creation would not
    // match.
    emit copies.canvas(second)->mouse_pressed(1, 3, 4);
    emit copies.canvas(first)->mouse_moved(-5, 6);
    emit w.templ->mouse_released(1, 7, 8);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].by == second);
    EXPECT_EQ(seen[0].x, 3);
    EXPECT_TRUE(seen[1].by == first);
    EXPECT_EQ(seen[1].x, -5);
    EXPECT_TRUE(seen[2].by == copies.template_ref());
    // Outside a handler no canvas is raising anything.
    EXPECT_TRUE(copies.raised_by() == ComponentRef{});
}

TEST(CanvasCopies, CopiesAreTestedForExistenceAndDestroyedWithoutTheirChildren) {
    CopiesWindow w;
    CanvasCopies copies(*w.templ);
    const ComponentRef ref = copies.make_copy();
    Canvas* copy = copies.canvas(ref);
    copy->resize(60, 60);
    copy->show();
    auto* line = new LineControl(LineControl::Diagonal::falling, &w.window);
    // The value lies far outside the 60 x 60 copy on purpose: changing the parent must keep the
    // number as written, and the hidden state too.
    line->set_left(544);
    line->set_shown(false);
    line->move_onto(copy);
    EXPECT_EQ(line->parentWidget(), copy);
    EXPECT_EQ(line->left(), 544);
    EXPECT_FALSE(line->shown());
    // Shown again before the copy is destroyed, so that the hidden state found afterwards can only
    // come from destroy().
    line->set_shown(true);
    // Destroying a canvas that holds the mouse must also end the capture, or the holder would
    // point at a deleted canvas.
    copy->capture_mouse();

    copies.destroy(ref);
    EXPECT_FALSE(copies.exists(ref));
    EXPECT_EQ(copies.canvas(ref), nullptr);
    EXPECT_EQ(copies.copy_count(), 0);
    EXPECT_EQ(mouse_capture_holder(), nullptr);
    // The line goes back onto the window, hidden, and is still there to use.
    EXPECT_EQ(line->parentWidget(), &w.window);
    EXPECT_FALSE(line->shown());
    copies.destroy(ref);  // twice: nothing
    // The template cannot be destroyed through its own reference, which still exists afterwards.
    copies.destroy(copies.template_ref());
    EXPECT_TRUE(copies.exists(copies.template_ref()));

    // A reference from another window, or kept from a window that has gone, names nothing
    // here, though its numbers look alike.
    ComponentRef stale;
    {
        // Both objects live in this inner block only, so the reference has outlived its window
        // when it is tested.
        CopiesWindow other;
        CanvasCopies other_copies(*other.templ);
        stale = other_copies.make_copy();
    }
    EXPECT_FALSE(copies.exists(stale));
    // A fresh copy made here is accepted, so the refusal above is not just a refusal of
    // everything.
    EXPECT_TRUE(copies.exists(copies.make_copy()));
    EXPECT_FALSE(copies.exists(ComponentRef{}));
}

TEST(Dialogs, RealNumberInputFromTheScript) {
    ScriptedDialogs dialogs;
    // Each entry is one answer, used in order: whether the user confirmed, and the text in the
    // box.
    dialogs.inputs = {{true, QStringLiteral("12.5")},
                      {true, QStringLiteral("no number")},
                      {false, QStringLiteral("3")},
                      {true, QString()}};
    const float expected[] = {12.5f, 0.0f, 0.0f, 0.0f};
    const bool confirmed[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        // 99 matches no expected result, so it shows whether input_real wrote to the value. A
        // cancelled box must leave it alone, while a confirmed text that is no number, or is
        // empty, writes 0.
        float value = 99.0f;
        EXPECT_EQ(dialogs.input_real(QStringLiteral("请输入需要调整角度"), QStringLiteral("自由旋转"),
                                     QStringLiteral("1"), value),
                  confirmed[i]);
        EXPECT_EQ(value, confirmed[i] ? expected[i] : 99.0f) << i;
    }
    // The cancelled call is recorded like the others.
    ASSERT_EQ(dialogs.input_calls.size(), 4u);
    EXPECT_EQ(dialogs.input_calls[0].owner, nullptr);
    EXPECT_EQ(dialogs.input_calls[0].title, QStringLiteral("自由旋转"));
    EXPECT_EQ(dialogs.input_calls[0].initial, QStringLiteral("1"));
    EXPECT_EQ(dialogs.input_calls[0].mode, InputMode::real_number);
}

TEST(Dialogs, RealNumberBoxOnScreenTakesNumbersOnly) {
    QtDialogs dialogs;
    QString shown_initial;
    // Queued before input_real is called, because that call does not return until the box is
    // closed. The timer fires in the box's own event loop, finds it among the top-level widgets
    // and accepts it.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QInputDialog*>(top);
            if (!box || !box->isVisible()) continue;
            shown_initial = box->textValue();
            box->setTextValue(QStringLiteral("-37.25"));
            box->accept();
        }
    });
    float value = 0;
    EXPECT_TRUE(dialogs.input_real(QStringLiteral("请输入需要调整角度"), QStringLiteral("自由旋转"),
                                   QStringLiteral("1"), value));
    EXPECT_EQ(shown_initial, QStringLiteral("1"));
    // -37.25 has an exact float form, so a plain comparison will do.
    EXPECT_EQ(value, -37.25f);
}

TEST(Windows, ScriptedUserWorksEachModalWindowThenItCloses) {
    ScriptedWindowRunner runner;
    bool visible_inside = false, modal_inside = false;
    // Visibility and modality have to be read inside the script, as the runner closes the window
    // before run_modal returns.
    runner.scripts.push_back([&](QDialog& window) {
        visible_inside = window.isVisible();
        modal_inside = window.isModal();
    });
    QDialog first;
    first.setObjectName(QStringLiteral("EditorWindow"));
    runner.run_modal(first);
    EXPECT_TRUE(visible_inside);
    EXPECT_TRUE(modal_inside);
    EXPECT_FALSE(first.isVisible());
    QDialog second;  // no script left: it closes at once
    second.setObjectName(QStringLiteral("CropWindow"));
    runner.run_modal(second);
    EXPECT_FALSE(second.isVisible());
    // Windows are recorded by object name in the order they were opened, whether or not a script
    // was waiting for them.
    EXPECT_EQ(runner.opened, (std::vector<QString>{QStringLiteral("EditorWindow"), QStringLiteral("CropWindow")}));
}

}  // namespace
