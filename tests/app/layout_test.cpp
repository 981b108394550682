// The main window's controls, the resize layout, the rulers and the scrolling of the preview.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <functional>

#include "app/colour_picker.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/picture_box.h"
#include "support/window_fixture.h"

namespace varudo::test {
namespace {

// The text a control shows, by its kind: push buttons and check boxes both come under
// QAbstractButton. A kind not handled here gives an empty string, so for such a control an empty
// caption in the table says nothing about its content.
QString caption_of(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    return QString();
}

// The controls that keep their design place whatever the window's size.
struct FixedControl {
    const char* name;
    const char* parent;
    // Relative to the parent, as QWidget::geometry() reports it.
    QRect place;
    // nullptr leaves the caption unchecked, whereas "" requires it to be empty.
    const char* caption;
};

// Places add up through the parents: 按钮1 at (242, 13) in 分组框1, which itself starts at (0, 65),
// stands at (242, 78) in the client area. A control moved into another group needs both its parent
// and its place changed here.
const FixedControl kFixedControls[] = {
    {"分组框1", "客户区", {0, 65, 304, 124}, "扫描设备"},
    {"标签1", "分组框1", {8, 14, 96, 24}, "选择输入设备："},
    {"组合框1", "分组框1", {88, 16, 152, 20}, ""},
    {"按钮1", "分组框1", {242, 13, 56, 24}, "刷新"},
    {"标签2", "分组框1", {8, 40, 80, 24}, "色彩模式："},
    {"组合框2", "分组框1", {64, 40, 64, 20}, ""},
    {"标签3", "分组框1", {132, 40, 72, 24}, "扫描分辨率："},
    {"编辑框1", "分组框1", {204, 41, 72, 20}, ""},
    {"标签4", "分组框1", {280, 40, 20, 24}, "DPI"},
    {"选择框4", "分组框1", {8, 66, 120, 24}, "启用扫描叠加模式"},
    {"标签12", "分组框1", {134, 65, 56, 24}, "透明颜色："},
    {"颜色选择器1", "分组框1", {192, 68, 110, 20}, ""},
    {"标签7", "分组框1", {8, 90, 56, 24}, "加入背景："},
    {"编辑框3", "分组框1", {64, 92, 194, 20}, ""},
    {"按钮2", "分组框1", {257, 91, 22, 22}, ""},
    {"按钮3", "分组框1", {280, 91, 22, 22}, ""},
    {"分组框2", "客户区", {0, 190, 304, 130}, "保存设置"},
    {"标签5", "分组框2", {8, 16, 56, 24}, "保存位置："},
    {"按钮5", "分组框2", {267, 15, 32, 22}, "..."},
    {"标签6", "分组框2", {8, 41, 56, 24}, "保存格式："},
    {"组合框3", "分组框2", {64, 43, 80, 20}, ""},
    {"标签8", "分组框2", {160, 42, 56, 24}, "图片质量："},
    {"滑块条1", "分组框2", {214, 40, 72, 24}, ""},
    {"标签9", "分组框2", {284, 42, 16, 24}, "10"},
    {"按钮6", "分组框2", {8, 68, 288, 24}, "手动保存"},
    {"按钮7", "分组框2", {8, 100, 288, 24}, "保存并打开目录"},
    {"超级列表框1", "客户区", {0, 320, 303, 144}, ""},
    {"图片框2", "客户区", {0, 464, 304, 392}, ""},
    {"编辑框2", "分组框2", {64, 17, 200, 20}, nullptr},  // shows the save folder
};

TEST_F(WindowTest, EveryFixedControlStandsAtItsPlaceWithItsCaption) {
    start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Varudo"));
    for (const FixedControl& c : kFixedControls) {
        SCOPED_TRACE(c.name);
        auto* w = find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        EXPECT_EQ(w->geometry(), c.place);
        if (c.caption) EXPECT_EQ(caption_of(w), QString::fromUtf8(c.caption));
    }
    // The controls that more than one part of the program addresses have their kinds.
    EXPECT_NE(find<ColourPicker>("颜色选择器1"), nullptr);
    EXPECT_NE(find<PictureBox>("图片框2"), nullptr);
    EXPECT_NE(find<Canvas>("画板1"), nullptr);
    EXPECT_NE(find<QSlider>("滑块条1"), nullptr);
    EXPECT_EQ(find<QSlider>("滑块条1")->minimum(), 1);
    EXPECT_EQ(find<QSlider>("滑块条1")->maximum(), 10);
    EXPECT_EQ(find<QToolBar>("工具条1")->geometry().topLeft(), QPoint(0, 0));
    // Only the corner and the width of the toolbar are fixed here; its height is left open.
    EXPECT_EQ(find<QToolBar>("工具条1")->width(), 919);
    EXPECT_EQ(find<QLabel>("图片框1")->parentWidget()->objectName(), QStringLiteral("客户区"));
}

TEST_F(WindowTest, HistoryListIsAReportWithTwoColumns) {
    start();
    auto* list = find<QTreeWidget>("超级列表框1");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("序号"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("地址"));
    // The columns take 50 + 250 = 300 of the list's 303 pixels.
    EXPECT_EQ(list->columnWidth(0), 50);
    EXPECT_EQ(list->columnWidth(1), 250);
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// ---- Toolbar ----

struct ToolbarCase {
    const char* caption;  // nullptr: a separator
    const char* tooltip;  // nullptr: none
};

// The index is the button's place on the toolbar and so the value of MainToolbarButton; the
// separators at 3, 8 and 11 must stay in the table, or every later entry would be compared with
// the wrong button.
const ToolbarCase kToolbar[15] = {
    {"普通扫描", "测试"},     {"普通复印", nullptr},     {"证件复印", nullptr},     {nullptr, nullptr},
    {"连续扫描", nullptr},    {"连续扫描证件", nullptr}, {"分割保存", "分割保存"},  {"打开保存目录", nullptr},
    {nullptr, nullptr},       {"最新公告", nullptr},     {"自营商城", nullptr},     {nullptr, nullptr},
    {"帮助中心", "帮助中心"}, {"联系客服", "联系客服"},  {"识别图中文字", nullptr},
};

TEST_F(WindowTest, ToolbarHasFifteenButtonsWithPicturesCaptionsAndTooltips) {
    start();
    auto* bar = find<QToolBar>("工具条1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    ASSERT_EQ(bar->actions().size(), 15);
    std::vector<QImage> pictures;
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        QAction* action = window->controls().toolbar_actions[size_t(i)];
        ASSERT_NE(action, nullptr);
        // The array in the controls must run in the toolbar's own order, since the tests address a
        // button by its MainToolbarButton value in that array.
        EXPECT_EQ(bar->actions().at(i), action);
        EXPECT_EQ(action->isSeparator(), kToolbar[i].caption == nullptr);
        if (!kToolbar[i].caption) continue;
        EXPECT_EQ(action->text(), QString::fromUtf8(kToolbar[i].caption));
        const QImage picture = action->icon().pixmap(QSize(32, 32)).toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(32, 32));
        pictures.push_back(picture);
    }
    // A tooltip shows only where the toolbar has one; the others show none at all (the
    // buttons without one come first, while no tooltip has been shown yet).
    auto ask_tooltip = [&](int i) {
        // The help event goes straight to the button, so no pointer has to hover and no delay has
        // to pass. Asking the action for its tooltip would not do: QAction falls back to its text
        // when none is set, so a button without a tooltip would seem to have one.
        auto* button = bar->widgetForAction(window->controls().toolbar_actions[size_t(i)]);
        ASSERT_NE(button, nullptr);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(button, &help);
    };
    for (int i = 0; i < 15; ++i) {
        if (!kToolbar[i].caption || kToolbar[i].tooltip) continue;
        SCOPED_TRACE(i);
        ask_tooltip(i);
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    }
    for (int i = 0; i < 15; ++i) {
        if (!kToolbar[i].tooltip) continue;
        SCOPED_TRACE(i);
        ask_tooltip(i);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(kToolbar[i].tooltip));
    }
    // Twelve pictures of their own, each different from the others.
    ASSERT_EQ(pictures.size(), 12u);
    // All 66 pairs are compared, so a picture used for two buttons is found wherever the two
    // stand.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
    // The tooltip belongs to the whole application and would otherwise still be visible when the
    // next test looks for none.
    QToolTip::hideText();
}

// The click count hangs on the action's triggered signal, which is what a click on the main part
// of the button raises. The arrow's rectangle is asked of the style, because its width and place
// depend on the style in use.
TEST_F(WindowTest, SplitButtonsArrowDoesNotClickTheButton) {
    start();
    auto* bar = find<QToolBar>("工具条1");
    auto* button = qobject_cast<QToolButton*>(
        bar->widgetForAction(window->controls().toolbar_actions[size_t(MainToolbarButton::split)]));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    QStyleOptionToolButton option;
    option.initFrom(button);
    // initFrom() fills in only the general widget state; without this feature and the subcontrols
    // below, the option would not describe a button with a separate arrow.
    option.features = QStyleOptionToolButton::MenuButtonPopup;
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    const QRect arrow =
        button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
    ASSERT_TRUE(arrow.isValid());

    int clicks = 0;
    QObject::connect(window->controls().toolbar_actions[size_t(MainToolbarButton::split)], &QAction::triggered,
                     [&clicks] { ++clicks; });
    // Press and release are sent as a pair to the same spot, since a button counts a click only
    // when it is released over the place pressed. On the release no button is held any more, hence
    // Qt::NoButton as the held buttons.
    auto press_release = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
    };
    press_release(arrow.center());
    EXPECT_EQ(clicks, 0);
    // Half way between the button's left edge and the arrow, so well inside the main part at any
    // arrow width.
    press_release(QPoint(arrow.left() / 2, button->height() / 2));
    EXPECT_EQ(clicks, 1);
}

// ---- Menus ----

TEST_F(WindowTest, MenusAndTheHiddenSplitMenu) {
    start();
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("菜单"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("选项"));
    QStringList items;
    // The texts are gathered in menu order and compared as one list, so a missing, added or moved
    // item fails the test.
    for (QAction* a : bar[0]->menu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({QStringLiteral("检测"), QStringLiteral("调试"), QStringLiteral("关闭")}));
    ASSERT_EQ(bar[1]->menu()->actions().size(), 1);
    EXPECT_EQ(bar[1]->menu()->actions()[0]->text(), QStringLiteral("色差值"));
    EXPECT_TRUE(window->controls().debug_action->isCheckable());
    EXPECT_FALSE(window->controls().debug_action->isChecked());

    // The split menu: six modes, the first checked, not in the menu bar.
    auto* split = find<QMenu>("分割菜单");
    ASSERT_NE(split, nullptr);
    // The split menu must be reachable by name only, not through the menu bar.
    for (QAction* a : bar) EXPECT_NE(a->menu(), split);
    const char* texts[6] = {"两等份(横)", "两等分(竖)", "四等份", "六等份", "九等份", "手动裁减"};
    ASSERT_EQ(split->actions().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(split->actions()[i]->text(), QString::fromUtf8(texts[i]));
        EXPECT_EQ(split->actions()[i]->isChecked(), i == 0);
    }
    EXPECT_EQ(window->checked_split_mode(), split_halves_stacked);
}

// The position of the item is also the mode it stands for. The sequence goes from the initial 0 to
// 3, repeats 3, moves on to the last item and returns to the first. The repeat matters because
// triggering a lone checkable action unchecks it; here one item has to stay checked.
TEST_F(WindowTest, ChoosingASplitItemChecksOnlyThatItem) {
    start();
    for (int mode : {3, 3, 5, 0}) {  // choosing the checked item again keeps it checked
        SCOPED_TRACE(mode);
        window->controls().split_actions[size_t(mode)]->trigger();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(window->controls().split_actions[size_t(i)]->isChecked(), i == mode);
        EXPECT_EQ(window->checked_split_mode(), mode);
    }
}

// ---- Resize layout ----

// Where the layout puts the controls that follow the window's size, for a client area W x H.
struct Follower {
    const char* name;
    // The result is relative to the control's own parent, so controls inside the preview frame
    // start near (0, 0) and not at 304.
    std::function<QRect(int W, int H)> place;
};

// For a client area of 1080 x 660, 图片框1 gets (304, 64, 776, 596). 纵向滚动条1 runs from y 89 for 660 -
// 89 - 18 = 553 pixels down to 642, and 横向滚动条1 from x 329 for 733 pixels to 1062. 遮挡1 fills the 18
// x 18 corner at (1062, 642) where the two meet. 图片框3 is centred at (404, 278).
const Follower kFollowers[] = {
    {"图片框1", [](int W, int H) { return QRect(304, 64, W - 304, H - 64); }},
    {"画板x", [](int W, int) { return QRect(24, 0, W - 304, 24); }},
    {"图片框x", [](int W, int) { return QRect(24, 0, W - 304, 24); }},
    {"画板y", [](int, int H) { return QRect(0, 24, 24, H - 64); }},
    {"图片框y", [](int, int H) { return QRect(0, 24, 24, H - 64); }},
    {"纵向滚动条1", [](int W, int H) { return QRect(W - 18, 89, 18, H - 89 - 18); }},
    {"横向滚动条1", [](int W, int H) { return QRect(329, H - 18, W - 329 - 18, 18); }},
    {"遮挡1", [](int W, int H) { return QRect(W - 18, H - 18, 18, 18); }},
    {"图片框3", [](int W, int H) { return QRect((W - 272) / 2, (H - 104) / 2, 272, 104); }},
};

// Measures the client area first and derives every expected place from it, so it holds for any
// size the window has at the moment. The ruler boxes keep their pictures as bytes; decoding them
// shows whether the drawing was renewed, as a picture left from an earlier size would have that
// size still.
void expect_layout_for_client_size(MainWindow& window) {
    const int W = window.client_width();
    const int H = window.client_height();
    EXPECT_EQ(window.centralWidget()->size(), QSize(W, H));
    for (const Follower& f : kFollowers) {
        SCOPED_TRACE(f.name);
        auto* w = window.findChild<QWidget*>(QString::fromUtf8(f.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), f.place(W, H));
    }
    // The rulers were drawn for this size.
    EXPECT_EQ(load_picture(window.controls().top_ruler_box->picture()).size(), QSize(W - 304, 24));
    EXPECT_EQ(load_picture(window.controls().left_ruler_box->picture()).size(), QSize(24, H - 64));
    // The fixed panel did not move.
    EXPECT_EQ(window.controls().device_group->geometry(), QRect(0, 65, 304, 124));
    EXPECT_EQ(window.controls().history_list->geometry(), QRect(0, 320, 303, 144));
}

TEST_F(WindowTest, StartsAt1080By690WithTheLayoutForThatSize) {
    start();
    // 1080 x 690 is the size with the window's frame, so the inside can be smaller; the layout is
    // therefore checked against the measured client area and not against these numbers.
    EXPECT_EQ(window->frameGeometry().size(), QSize(1080, 690));
    // The client area is the window's inside below the menu bar.
    EXPECT_EQ(window->client_width(), window->width());
    EXPECT_EQ(window->client_height(), window->height() - window->menuBar()->height());
    expect_layout_for_client_size(*window);
}

// Grows the window, shrinks it below its starting size and ends at 1080 x 690. Here the numbers
// are the inside without the frame, so the last size need not equal the one at the start.
TEST_F(WindowTest, ResizeLayoutFollowsEverySize) {
    start();
    for (QSize size : {QSize(1400, 1000), QSize(900, 600), QSize(1080, 690)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // A size refused or limited by the window would otherwise go unnoticed, because the layout
        // check takes whatever size it finds.
        ASSERT_EQ(window->size(), size);
        expect_layout_for_client_size(*window);
    }
}

TEST_F(WindowTest, ProcessingPanelIsHiddenAndAnimatesOnlyWhileShown) {
    start();
    auto* panel = find<QLabel>("图片框3");
    auto* title = find<QLabel>("标签10");
    auto* percent = find<QLabel>("标签11");
    auto* box = find<QLabel>("图片框4");
    ASSERT_TRUE(panel && title && percent && box);
    // isHidden() tells that the panel itself was hidden; isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(title->text(), QStringLiteral("正在处理图片"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->geometry(), QRect(5, 19, 168, 50));
    EXPECT_EQ(percent->text(), QStringLiteral("0%"));
    EXPECT_TRUE(percent->font().bold());
    EXPECT_EQ(percent->geometry(), QRect(5, 62, 168, 26));
    EXPECT_EQ(box->geometry(), QRect(173, -2, 108, 108));

    // The animation: 800 x 800, twelve frames, repeating without end.
    QImageReader reader(QStringLiteral(":/processing.gif"));
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    EXPECT_EQ(reader.size(), QSize(800, 800));
    EXPECT_EQ(reader.imageCount(), 12);
    // QImageReader reports endless repetition as -1.
    EXPECT_EQ(reader.loopCount(), -1);
    QMovie* movie = box->movie();
    ASSERT_EQ(movie, window->controls().processing_movie);
    ASSERT_TRUE(movie->isValid());
    EXPECT_EQ(movie->frameCount(), 12);

    EXPECT_NE(movie->state(), QMovie::Running);
    panel->show();
    // Read straight after show() with no event loop in between, so the animation has to start with
    // the showing itself; hide() has to stop it just as directly.
    EXPECT_EQ(movie->state(), QMovie::Running);
    // The frames come out of the movie already scaled from 800 x 800 to the 108 x 108 of the box.
    EXPECT_EQ(movie->currentPixmap().size(), QSize(108, 108));
    panel->hide();
    EXPECT_NE(movie->state(), QMovie::Running);
}

// ---- Rulers ----

constexpr int kRulerGrey = 192;

// Half brightness divides the ticks from the ground: the ruler's grey of 192 counts as light.
bool dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }
// An exact match, so even a faint edge of a smoothed digit is not taken for plain ground.
bool ruler_grey(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(192, 192, 192); }

// The band of a ruler where its numbers stand, drawn by the canvas itself from the numbers
// and places given: what the ruler must show there.
QImage expected_numbers(MainWindow& window, QSize size, const std::vector<std::pair<QPoint, int>>& numbers, int angle) {
    Canvas canvas(nullptr, QColor(kRulerGrey, kRulerGrey, kRulerGrey));
    canvas.setFont(window.controls().top_ruler_canvas->font());
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    canvas.resize(size);
    canvas.show();
    canvas.clear();
    for (const auto& [place, n] : numbers) canvas.draw_text(place, QString::number(n), angle);
    return canvas.image().copy();
}

// Tick k stands at 10 * k and reads k + scroll, but only multiples of 5 are written, centred on
// their tick and cut to whole pixels. At scroll 3, k = 2 gives 5 at x 20; a text 11 wide then
// starts at 14.5, cut to 14. The loop goes one tick past the end, since a number centred there can
// still reach into the picture: at length 795 the last k is 80, at x 800.
std::vector<std::pair<QPoint, int>> horizontal_numbers(MainWindow& window, int scroll, int length) {
    std::vector<std::pair<QPoint, int>> out;
    for (int k = 1; 10 * (k - 1) <= length; ++k) {
        if ((k + scroll) % 5) continue;
        const int x = 10 * k;
        const QString text = QString::number(k + scroll);
        out.push_back({QPoint(int(x - window.controls().top_ruler_canvas->text_width(text) / 2.0), 2), k + scroll});
    }
    return out;
}

// The same ticks going down, with the shift along the ruler depending on the tick's place k and
// not on the number read. At scroll 0 the number 5 stands at k = 5 and gets 7: a text 6 wide is
// placed at 50 - 3 + 7 = 54. At scroll 3 the same number stands at k = 2 and gets 12, and k = 5
// reads 8, which is not written.
std::vector<std::pair<QPoint, int>> vertical_numbers(MainWindow& window, int scroll, int length) {
    std::vector<std::pair<QPoint, int>> out;
    for (int k = 1; 10 * (k - 1) <= length; ++k) {
        if ((k + scroll) % 5) continue;
        const int y = 10 * k;
        const QString text = QString::number(k + scroll);
        out.push_back(
            {QPoint(2, int(y - window.controls().left_ruler_canvas->text_width(text) / 2.0 + (k == 5 ? 7 : 12))),
             k + scroll});
    }
    return out;
}

// Scrolling leaves the ticks at every tenth pixel and changes only which of them are long: at
// scroll 3 the one at 20 is long, as 2 + 3 = 5. The rows 18 to 23 must be dark at ticks and light
// everywhere else, so no number may reach down into them. Position 0 has no tick.
void expect_horizontal_ticks(const QImage& ruler, int scroll) {
    for (int x = 0; x < ruler.width(); ++x) {
        const bool tick = x > 0 && x % 10 == 0;
        const bool long_tick = tick && (x / 10 + scroll) % 5 == 0;
        for (int y = 18; y < 24; ++y) ASSERT_EQ(dark(ruler, x, y), tick) << "x " << x << " y " << y;
        // Above the short ticks the ruler is plain where no number stands (the first numbers
        // are at most two digits wide).
        if (x <= 200 && !long_tick) {
            for (int y = 13; y < 18; ++y) {
                // The number n belongs to the tick at 10 * (n - scroll), and 9 pixels to either
                // side are left to its digits. The numbers 5 to 25 are enough for x up to 200 at
                // the scroll positions used: at scroll 3 they stand at 20 to 220, and 30 would
                // come only at 270.
                const bool near_number = [&] {
                    for (int n = 5; n <= 25; n += 5)
                        if (std::abs(x - 10 * (n - scroll)) <= 9) return true;
                    return false;
                }();
                if (!near_number) ASSERT_TRUE(ruler_grey(ruler, x, y)) << "x " << x << " y " << y;
            }
        }
        if (long_tick) {
            for (int y = 13; y < 18; ++y) ASSERT_TRUE(dark(ruler, x, y)) << "x " << x << " y " << y;
        }
    }
}

// The horizontal check with rows and columns exchanged. Columns 13 to 17 are looked at only where
// a long tick crosses them.
void expect_vertical_ticks(const QImage& ruler, int scroll) {
    for (int y = 0; y < ruler.height(); ++y) {
        const bool tick = y > 0 && y % 10 == 0;
        const bool long_tick = tick && (y / 10 + scroll) % 5 == 0;
        for (int x = 18; x < 24; ++x) ASSERT_EQ(dark(ruler, x, y), tick) << "x " << x << " y " << y;
        if (long_tick) {
            for (int x = 13; x < 18; ++x) ASSERT_TRUE(dark(ruler, x, y)) << "x " << x << " y " << y;
        }
    }
}

// Checks the pictures the user sees, not the canvases they were drawn on. Ticks and numbers are
// compared apart: the ticks by rule from pixel 13 on, the numbers as a whole band of 13 pixels
// against a reference drawing. The scroll positions are those of the last drawing, which can
// differ from where the scroll bars stand now.
void expect_rulers(MainWindow& window, int h_scroll, int v_scroll) {
    const QImage h = load_picture(window.controls().top_ruler_box->picture());
    const QImage v = load_picture(window.controls().left_ruler_box->picture());
    ASSERT_FALSE(h.isNull());
    ASSERT_FALSE(v.isNull());
    {
        SCOPED_TRACE("horizontal");
        expect_horizontal_ticks(h, h_scroll);
        // Rows 0 to 12 hold only the numbers.
        const QImage band = expected_numbers(window, h.size(), horizontal_numbers(window, h_scroll, h.width()), 0);
        EXPECT_EQ(h.copy(0, 0, h.width(), 13), band.copy(0, 0, h.width(), 13));
    }
    {
        SCOPED_TRACE("vertical");
        expect_vertical_ticks(v, v_scroll);
        const QImage band = expected_numbers(window, v.size(), vertical_numbers(window, v_scroll, v.height()), 900);
        EXPECT_EQ(v.copy(0, 0, 13, v.height()), band.copy(0, 0, 13, v.height()));
    }
    // Only the pictures show; the drawing surfaces are hidden again.
    EXPECT_TRUE(window.controls().top_ruler_canvas->isHidden());
    EXPECT_TRUE(window.controls().left_ruler_canvas->isHidden());
    EXPECT_TRUE(window.controls().top_ruler_box->isVisible());
    EXPECT_TRUE(window.controls().left_ruler_box->isVisible());
}

TEST_F(WindowTest, RulersAtScrollPositionZero) {
    start();
    expect_rulers(*window, 0, 0);
    // The long ticks stand at 50, 100, 150 and the numbers there differ from one another.
    const QImage h = load_picture(window->controls().top_ruler_box->picture());
    // Row 13 is where a long tick begins; a short one begins at 18, so this tells the two apart.
    for (int x : {50, 100, 150}) EXPECT_TRUE(dark(h, x, 13)) << x;
    // Twenty pixels around the ticks at 50, 100 and 150 hold the numbers 5, 10 and 15. The ticks
    // lie below these 13 rows, so a difference can come only from the digits.
    EXPECT_NE(h.copy(40, 0, 20, 13), h.copy(90, 0, 20, 13));
    EXPECT_NE(h.copy(90, 0, 20, 13), h.copy(140, 0, 20, 13));
}

TEST_F(WindowTest, RulersDrawnAtScrollPositionThree) {
    start();
    // The canvas has to exceed the view in both directions, or the scroll bars would have no range
    // and setValue(3) would leave them at 0.
    window->controls().preview_canvas->resize(3000, 3000);
    window->update_preview_scroll_ranges();
    window->controls().preview_hscroll->setValue(3);
    window->controls().preview_vscroll->setValue(3);
    // Scrolling alone leaves the rulers as they were.
    const PictureBytes before = window->controls().top_ruler_box->picture();
    expect_rulers(*window, 0, 0);
    // A change of size draws the rulers again, and only then do they take up the scroll position.
    // The canvas of 3000 stays larger than the view, so the position 3 survives the resize.
    window->resize(window->width() + 40, window->height() + 30);
    EXPECT_NE(window->controls().top_ruler_box->picture(), before);
    // Long ticks at 20, 70, 120 reading 5, 10, 15: the same numbers, 30 pixels earlier.
    expect_rulers(*window, 3, 3);
    const QImage h = load_picture(window->controls().top_ruler_box->picture());
    const QImage h0 = load_picture(before);
    for (int x : {20, 70, 120}) {
        EXPECT_TRUE(dark(h, x, 13)) << x;
        // The number at x is compared with the one 30 pixels further right in the old picture:
        // columns 10 to 29 here with 40 to 59 there for the number 5. The shift is a whole number
        // of pixels, so the digits must match exactly.
        EXPECT_EQ(h.copy(x - 10, 0, 20, 13), h0.copy(x + 20, 0, 20, 13)) << x;
    }
}

// ---- Scrolling ----

TEST_F(WindowTest, ScrollBarsMoveThePreviewCanvasAndLeaveTheRulers) {
    start();
    Canvas* canvas = window->controls().preview_canvas;
    canvas->resize(2000, 1500);
    window->update_preview_scroll_ranges();
    // The range is what the canvas has beyond the length of the bar itself, not beyond the width
    // of the frame.
    EXPECT_EQ(window->controls().preview_hscroll->maximum(), 2000 - window->controls().preview_hscroll->width());
    EXPECT_EQ(window->controls().preview_vscroll->maximum(), 1500 - window->controls().preview_vscroll->height());
    const PictureBytes h_ruler = window->controls().top_ruler_box->picture();
    const PictureBytes v_ruler = window->controls().left_ruler_box->picture();

    window->controls().preview_hscroll->setValue(40);
    // The canvas stands at 24 minus the scroll value in each direction, the 24 being the ruler's
    // breadth: 24 - 40 = -16, and below 24 - 100 = -76. Each bar must leave the other coordinate
    // as it is.
    EXPECT_EQ(canvas->pos(), QPoint(-16, 24));
    window->controls().preview_vscroll->setValue(100);
    EXPECT_EQ(canvas->pos(), QPoint(-16, -76));
    window->controls().preview_hscroll->setValue(0);
    EXPECT_EQ(canvas->pos(), QPoint(24, -76));
    EXPECT_EQ(window->controls().top_ruler_box->picture(), h_ruler);
    EXPECT_EQ(window->controls().left_ruler_box->picture(), v_ruler);
    // The rulers stay above the scrolled canvas.
    window->controls().preview_hscroll->setValue(40);
    // childAt() gives the topmost child at a point. With the canvas at (-16, -76) it lies under
    // both points too, so the answer shows the stacking order and not just where the rulers are.
    EXPECT_EQ(window->controls().preview_frame->childAt(5, 100), window->controls().left_ruler_box);
    EXPECT_EQ(window->controls().preview_frame->childAt(100, 5), window->controls().top_ruler_box);
}

// 100 and 80 less the bars' lengths would be negative, so the maximum is held at 0. A bar with
// that range turns 30 back into 0, and the canvas stays at its unscrolled place beside the rulers.
TEST_F(WindowTest, CanvasSmallerThanTheViewDoesNotScroll) {
    start();
    window->controls().preview_canvas->resize(100, 80);
    window->update_preview_scroll_ranges();
    EXPECT_EQ(window->controls().preview_hscroll->maximum(), 0);
    EXPECT_EQ(window->controls().preview_vscroll->maximum(), 0);
    window->controls().preview_hscroll->setValue(30);
    window->controls().preview_vscroll->setValue(30);
    EXPECT_EQ(window->controls().preview_canvas->pos(), QPoint(24, 24));
}

}  // namespace
}  // namespace varudo::test
