// The drop-down arrows of the toolbars on a real display server, worked with the pointer
// through that server: a click on an arrow opens its menu, the menu stays open, an item
// chosen with the mouse runs, and a click beside the arrow still runs the button.
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "platform/status_bar.h"
#include "platform/toolbar_arrow.h"
#include "support/private_display.h"
#include "tools/editor_fixture.h"

namespace varudo::test {
namespace {

[[maybe_unused]] const bool uses_display = request_private_display();

#define REQUIRE_DISPLAY()                                                                                       \
    do {                                                                                                        \
        if (!private_display())                                                                                 \
            GTEST_SKIP() << "no X server could be started: " << private_display_missing_reason().toStdString(); \
    } while (false)

QToolButton* button_of(QToolBar* bar, QAction* action) {
    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
}

// Counts the button and key releases the program receives, so that a check made after some
// input is made after the program has handled all of it.
class ReleaseCounter : public QObject {
public:
    ReleaseCounter() { qApp->installEventFilter(this); }
    ~ReleaseCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each release reaches one window of the program first, then the control it is for.
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease) && watched->isWindowType()) ++count;
        return false;
    }
};

// Sends input through the X server and waits until the program has had each of its releases.
void send_and_settle(const QStringList& xdotool_arguments) {
    int expected = 0;
    for (const QString& command : xdotool_arguments)
        expected +=
            command == QLatin1String("click") || command == QLatin1String("mouseup") || command == QLatin1String("key");
    ReleaseCounter releases;
    QString error;
    ASSERT_TRUE(x_input(xdotool_arguments, &error)) << error.toStdString();
    ASSERT_TRUE(wait_until([&] { return releases.count >= expected; })) << "the input never arrived";
    QCoreApplication::processEvents();
}

// A move of the pointer (see x_click for why it is not waited for).
QStringList to(QPoint global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

void click_at(QPoint global) { send_and_settle(to(global) << QStringLiteral("click") << QStringLiteral("1")); }

void click_beside_arrow(QToolButton* button) {
    const QRect arrow = dropdown_arrow_rect(*button);
    click_at(global_of(button, QPoint(arrow.left() / 2, button->height() / 2)));
}

void expect_open_after_the_click(QMenu* menu) {
    ASSERT_TRUE(wait_until([&] { return menu->isVisible(); })) << "the menu did not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->isVisible()) << "the menu closed again";
}

// Opens `menu` with a click on the arrow of `button`, and checks that it is open after the
// whole click has been handled.
void open_by_arrow(QToolButton* button, QMenu* menu) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_FALSE(menu->isVisible());
    click_at(global_of(button, dropdown_arrow_rect(*button).center()));
    expect_open_after_the_click(menu);
}

void choose(QMenu* menu, QAction* item) {
    click_at(global_of(menu, menu->actionGeometry(item).center()));
    EXPECT_TRUE(wait_until([&] { return !menu->isVisible(); }));
}

struct DisplayEditorFixture : EditorFixture {
    QImage preview = level_blocks(240, 160);
    DisplayEditorFixture() {
        draw_preview(preview);
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QImage part_of_preview(QRect r) const { return pixels_of(preview.copy(r)); }
    // The editor opened on the preview split into quarters, shown on the display.
    EditorWindow& open_quarters() {
        check_split_mode(split_quarters);
        EditorWindow& e = open_editor();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&e));
        return e;
    }
};

TEST(MenuArrows, SplitSaveArrowChoosesTheModeAndTheButtonOpensTheEditorInIt) {
    REQUIRE_DISPLAY();
    DisplayEditorFixture f;
    MainWindow::Controls& c = f.w().controls();
    QToolButton* button = button_of(c.main_toolbar, c.toolbar_actions[size_t(MainToolbarButton::split)]);
    ASSERT_NE(button, nullptr);

    // What the editor shows while it is open, at each opening.
    std::vector<QStringList> openings;
    auto record_opening = [&](QDialog& window) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        openings.push_back(tab_titles(static_cast<EditorWindow&>(window)));
    };
    f.tp.windows.scripts.push_back(record_opening);
    f.tp.windows.scripts.push_back(record_opening);

    open_by_arrow(button, c.split_menu);
    choose(c.split_menu, c.split_actions[split_quarters]);
    const QStringList quarters{"主图", "图片1", "图片2", "图片3", "图片4"};
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0], quarters);
    EXPECT_EQ(f.w().checked_split_mode(), int(split_quarters));
    EXPECT_EQ(f.parts().count(), 4);
    EXPECT_EQ(pixels_of(f.parts().part(4).picture), f.part_of_preview(QRect(120, 80, 120, 80)));

    // The button itself opens the editor, split in the mode the menu checked.
    click_beside_arrow(button);
    EXPECT_FALSE(c.split_menu->isVisible());
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[1], quarters);
    EXPECT_EQ(f.tp.windows.opened, (std::vector<QString>{"EditorWindow", "EditorWindow"}));
}

TEST(MenuArrows, HalvesArrowSplitsSideBySideAndTheButtonSplitsOneAboveTheOther) {
    REQUIRE_DISPLAY();
    DisplayEditorFixture f;
    EditorWindow& e = f.open_quarters();
    QToolButton* button = button_of(e.controls().toolbar1, e.controls().split_buttons[split_button_halves]);
    ASSERT_NE(button, nullptr);

    click_beside_arrow(button);
    EXPECT_FALSE(e.controls().halves_menu->isVisible());
    ASSERT_EQ(e.part_count(), 2);
    EXPECT_EQ(pixels_of(*e.part_canvas(2)), f.part_of_preview(QRect(0, 80, 240, 80)));

    open_by_arrow(button, e.controls().halves_menu);
    choose(e.controls().halves_menu, e.controls().halves_side_by_side_item);
    EXPECT_TRUE(e.controls().halves_side_by_side_item->isChecked());
    EXPECT_FALSE(e.controls().halves_stacked_item->isChecked());
    EXPECT_EQ(tab_titles(e), (QStringList{"主图", "图片1", "图片2"}));
    ASSERT_EQ(e.part_count(), 2);
    EXPECT_EQ(pixels_of(*e.part_canvas(1)), f.part_of_preview(QRect(0, 0, 120, 160)));
    EXPECT_EQ(pixels_of(*e.part_canvas(2)), f.part_of_preview(QRect(120, 0, 120, 160)));
    EXPECT_EQ(e.current_tab(), 0);
}

TEST(MenuArrows, TheArrowOpensItsMenuForAWholeClickOnItOnly) {
    REQUIRE_DISPLAY();
    DisplayEditorFixture f;
    EditorWindow& e = f.open_quarters();
    QToolButton* button = button_of(e.controls().toolbar1, e.controls().split_buttons[split_button_halves]);
    ASSERT_NE(button, nullptr);
    const QPoint arrow = global_of(button, dropdown_arrow_rect(*button).center());
    // The status bar: a click there acts on nothing.
    const QPoint off_the_button = global_of(e.controls().status1, e.controls().status1->rect().center());
    const QStringList press{"mousedown", "1"}, release{"mouseup", "1"}, click{"click", "1"};
    struct Case {
        const char* what;
        QStringList input;
        bool opens;
    };
    const Case cases[] = {
        {"a quick click", to(arrow) + click, true},
        {"a click held a while", to(arrow) + press + QStringList{"sleep", "0.4"} + release, true},
        {"a click that moves a little on the arrow", to(arrow) + press + to(arrow + QPoint(0, 2)) + release, true},
        {"pressed on the arrow, released off the button", to(arrow) + press + to(off_the_button) + release, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(e.controls().halves_menu->isVisible());
        send_and_settle(c.input);
        if (c.opens) {
            expect_open_after_the_click(e.controls().halves_menu);
            // A click off the menu closes it and chooses nothing.
            click_at(off_the_button);
            EXPECT_TRUE(wait_until([&] { return !e.controls().halves_menu->isVisible(); }));
        } else {
            EXPECT_FALSE(e.controls().halves_menu->isVisible());
        }
        // Neither the arrow nor the click that closed the menu split anything.
        EXPECT_EQ(e.part_count(), 4);
    }
}

TEST(MenuArrows, EscClosesAnOpenMenuButNeverTheEditor) {
    REQUIRE_DISPLAY();
    DisplayEditorFixture f;
    EditorWindow& e = f.open_quarters();
    // The user clicks into the editor first; the keys go to it from then on.
    click_at(global_of(e.controls().status1, e.controls().status1->rect().center()));
    ASSERT_TRUE(wait_until([&] { return e.isActiveWindow(); })) << "the editor never got the keyboard";
    const QStringList esc{"key", "Escape"};
    send_and_settle(esc);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.part_count(), 4);

    QToolButton* button = button_of(e.controls().toolbar1, e.controls().split_buttons[split_button_halves]);
    ASSERT_NE(button, nullptr);
    open_by_arrow(button, e.controls().halves_menu);
    send_and_settle(esc);
    EXPECT_TRUE(wait_until([&] { return !e.controls().halves_menu->isVisible(); }));
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.part_count(), 4);
}

TEST(MenuArrows, CorrectArrowCorrectsEveryPartAndTheButtonTheCurrentOne) {
    REQUIRE_DISPLAY();
    DisplayEditorFixture f;
    EditorWindow& e = f.open_quarters();
    // Every part shows a drawn turn, which a correction drops.
    for (int k = 1; k <= 4; ++k) {
        e.controls().tabs1->set_current(k);
        e.rotate_part(30);
        ASSERT_NE(f.parts().part(k).angle, 0.0f);
    }
    auto corrected = [&](int k) {
        const Part& r = f.parts().part(k);
        return r.angle == 0.0f && pixels_of(*e.part_canvas(k)) == pixels_of(r.picture) &&
               pixels_of(r.picture) == f.part_of_preview(QRect((k - 1) % 2 * 120, (k - 1) / 2 * 80, 120, 80));
    };
    QToolButton* button = button_of(e.controls().toolbar2, e.controls().edit_buttons[edit_button_correct]);
    ASSERT_NE(button, nullptr);

    // The button corrects the part on the current tab: 单张 is checked at opening.
    e.controls().tabs1->set_current(2);
    click_beside_arrow(button);
    EXPECT_FALSE(e.controls().correct_menu->isVisible());
    EXPECT_TRUE(corrected(2));
    for (int k : {1, 3, 4}) EXPECT_FALSE(corrected(k)) << k;

    open_by_arrow(button, e.controls().correct_menu);
    choose(e.controls().correct_menu, e.controls().correct_all_item);
    EXPECT_TRUE(e.controls().correct_all_item->isChecked());
    EXPECT_FALSE(e.controls().correct_single_item->isChecked());
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(corrected(k)) << k;
}

}  // namespace
}  // namespace varudo::test
