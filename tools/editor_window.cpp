// The picture editor's controls and wiring, its opening and closing, the part list, the
// layout of the shown tab, resizing and scrolling.
#include "tools/editor_window.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

#include "app/main_window.h"
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "platform/line_control.h"
#include "platform/status_bar.h"
#include "platform/tab_control.h"
#include "platform/toolbar_arrow.h"

namespace varudo {

namespace {

// The top of the view area, where the shown canvas is placed unscrolled.
constexpr int kViewTop = 136;
// The scroll bars' thickness.
constexpr int kBar = 18;

struct ToolbarButton {
    const char* caption;  // nullptr: a separator
    const char* picture;
    bool dropdown;
};

const ToolbarButton kSplitButtons[8] = {
    {"手动分割", "manual_split", false},
    {"二等份", "halves", true},
    {"四等份", "quarters", false},
    {"六等份", "sixths", false},
    {"九等份", "ninths", false},
    {nullptr, nullptr, false},
    {"保存当前图片", "save_current", false},
    {"保存所有图片", "save_all", false},
};

const ToolbarButton kEditButtons[7] = {
    {"裁剪", "crop", false},
    {nullptr, nullptr, false},
    {"顺时针90°", "clockwise", false},
    {"逆时针90°", "counterclockwise", false},
    {"旋转任意角度", "free_angle", false},
    {"手动旋转", "drag", false},
    {"自动矫正", "correct", true},
};

template <class T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

// A toolbar of the design: its buttons by index, separators included; a click reports the
// index, and the arrow of a drop-down button reports it to `on_arrow` instead.
template <size_t N>
void fill_toolbar(QToolBar* bar, const ToolbarButton (&buttons)[N], int picture_size, std::array<QAction*, N>& out,
                  const std::function<void(int)>& on_click, const std::function<void(int)>& on_arrow) {
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(picture_size, picture_size));
    for (size_t i = 0; i < N; ++i) {
        const ToolbarButton& b = buttons[i];
        if (!b.caption) {
            out[i] = bar->addSeparator();
            continue;
        }
        const QString caption = QString::fromUtf8(b.caption);
        out[i] = bar->addAction(QIcon(QStringLiteral(":/editor/%1.png").arg(QLatin1String(b.picture))), caption);
        out[i]->setObjectName(caption);
        const int index = int(i);
        QObject::connect(out[i], &QAction::triggered, bar, [on_click, index] { on_click(index); });
        if (b.dropdown) {
            watch_dropdown_arrow(qobject_cast<QToolButton*>(bar->widgetForAction(out[i])),
                                 [on_arrow, index] { on_arrow(index); });
        }
    }
}

// Two checkable items of a pop-up menu, the first checked; the handlers set the marks.
void fill_radio_menu(QMenu* menu, QAction*& first, QAction*& second, const char* first_text, const char* second_text) {
    first = named(menu->addAction(QString::fromUtf8(first_text)), first_text);
    second = named(menu->addAction(QString::fromUtf8(second_text)), second_text);
    first->setCheckable(true);
    second->setCheckable(true);
    first->setChecked(true);
}

// A menu item whose handler sets the check marks itself: the mark Qt flips on the click is
// put back before the handler runs.
void connect_marked_item(QAction* item, QObject* context, std::function<void()> handler) {
    QObject::connect(item, &QAction::triggered, context, [item, handler = std::move(handler)] {
        {
            const QSignalBlocker blocker(item);
            item->setChecked(!item->isChecked());
        }
        handler();
    });
}

}  // namespace

EditorWindow::EditorWindow(AppState& s, MainWindow& m, const Canvas& p)
    : QDialog(&m), state(s), main(m), preview(p), platform(s.platform) {
    setObjectName(QStringLiteral("EditorWindow"));
    setWindowTitle(QStringLiteral("分割图片"));
    setFont(main.font());
    build_controls();
    connect_handlers();
    move(50, 50);
    resize(754, 678);
}

EditorWindow::~EditorWindow() {
    on_editor_destroying();
    // The canvases go with the window; no capture may outlive them.
    if (Canvas* holder = mouse_capture_holder(); holder && isAncestorOf(holder)) release_mouse_capture();
}

void EditorWindow::build_controls() {
    toolbar1 = named(new QToolBar(this), "工具条1");
    toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fill_toolbar(
        toolbar1, kSplitButtons, 32, split_buttons,
        [this](int i) {
            // The user may act in the editor while all parts are saved, between the saves.
            const auto kind = i == split_button_save_all ? HandlerQueue::Kind::open : HandlerQueue::Kind::closed;
            input_.run([this, i] { on_split_toolbar_click(i); }, kind);
        },
        [this](int i) { on_split_toolbar_dropdown(i); });
    toolbar1->setGeometry(0, 0, 753, 36);

    toolbar2 = named(new QToolBar(this), "工具条2");
    toolbar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fill_toolbar(
        toolbar2, kEditButtons, 24, edit_buttons,
        [this](int i) { input_.run([this, i] { on_edit_toolbar_click(i); }); },
        [this](int i) { on_edit_toolbar_dropdown(i); });
    toolbar2->setGeometry(0, 60, 753, 52);

    tabs1 = named(new TabControl(this), "高级选择夹1");
    tabs1->add_tab(QStringLiteral("主图"));
    tabs1->setGeometry(0, 112, 752, 24);

    canvas1 = named(new Canvas(this), "画板1");
    canvas1->setGeometry(0, kViewTop, 736, 504);
    canvas1->hide();
    copies = new CanvasCopies(*canvas1);
    copies->setParent(this);

    vscroll1 = named(new QScrollBar(Qt::Vertical, this), "纵向滚动条1");
    vscroll1->setGeometry(736, kViewTop, kBar, 504);
    hscroll1 = named(new QScrollBar(Qt::Horizontal, this), "横向滚动条1");
    hscroll1->setGeometry(0, 640, 736, kBar);
    cover = named(new QLabel(this), "遮挡");
    cover->setGeometry(736, 640, kBar, kBar);
    cover->setAutoFillBackground(true);

    status1 = named(new StatusBar({50}, {QStringLiteral("状态")}, this), "状态条1");
    status1->setGeometry(0, 657, 753, 20);

    line1 = named(new LineControl(LineControl::Diagonal::rising, this), "线1");
    line1->set_left(560);
    line1->set_top(0);
    line1->set_line_width(100);
    line1->set_line_height(100);
    line1->set_shown(false);
    line2 = named(new LineControl(LineControl::Diagonal::falling, this), "线2");
    line2->set_left(544);
    line2->set_top(-32);
    line2->set_line_width(100);
    line2->set_line_height(100);
    line2->set_shown(false);

    button1 = named(new QPushButton(this), "按钮1");
    button1->setGeometry(584, 72, 80, 32);
    // The button of the design lies over the edit toolbar; it stays there, under the toolbar's
    // buttons, as in the design.
    button1->lower();

    halves_menu = named(new QMenu(this), "二等份菜单");
    fill_radio_menu(halves_menu, halves_stacked_item, halves_side_by_side_item, "横向分割", "竖向分割");
    correct_menu = named(new QMenu(this), "矫正菜单");
    fill_radio_menu(correct_menu, correct_single_item, correct_all_item, "单张", "全部");
}

void EditorWindow::connect_handlers() {
    connect(tabs1, &TabControl::current_tab_changed, this, [this] { on_part_tab_changed(); });
    connect(hscroll1, &QScrollBar::valueChanged, this, [this] { on_editor_hscroll(); });
    connect(vscroll1, &QScrollBar::valueChanged, this, [this] { on_editor_vscroll(); });
    connect(button1, &QPushButton::clicked, this, [this] { on_editor_button_click(); });
    connect_marked_item(halves_stacked_item, this, [this] { input_.run([this] { on_halves_stacked_item(); }); });
    connect_marked_item(halves_side_by_side_item, this,
                        [this] { input_.run([this] { on_halves_side_by_side_item(); }); });
    connect_marked_item(correct_single_item, this, [this] { input_.run([this] { on_correct_single_item(); }); });
    connect_marked_item(correct_all_item, this, [this] { input_.run([this] { on_correct_all_item(); }); });
    // The template's mouse events, raised by every copy of it. A press or a move that comes
    // while another handler runs is passed over: it changes no part, and the canvas it came
    // from may be gone once that handler has finished. The release that turns the part waits.
    connect(copies, &CanvasCopies::mouse_pressed, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton) && !input_.closed())
            input_.run([this, x, y] { on_rotation_mouse_down(x, y); });
    });
    connect(copies, &CanvasCopies::mouse_moved, this, [this](int x, int y) {
        if (!input_.closed()) input_.run([this, x, y] { on_rotation_mouse_move(x, y); });
    });
    connect(copies, &CanvasCopies::mouse_released, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton)) input_.run([this, x, y] { on_rotation_mouse_up(x, y); });
    });
}

void EditorWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!created_) {
        created_ = true;
        input_.run([this] { on_editor_created(); });
    }
}

void EditorWindow::keyPressEvent(QKeyEvent* event) {
    // Esc would close the editor as a dialog's cancel, and every part, turn and crop with it;
    // the editor closes only by its window's own close.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The toolbar along the top and the status bar along the bottom keep to the window's
    // edges by themselves, as such bars do.
    toolbar1->resize(client_width() - 1, toolbar1->height());
    status1->setGeometry(0, client_height() - 21, client_width() - 1, status1->height());
    on_editor_resized();
}

Canvas* EditorWindow::part_canvas(int k) const {
    if (k < 1 || k > part_count()) return nullptr;
    return copies->canvas(state.part_canvases[size_t(k - 1)]);
}

Canvas* EditorWindow::main_picture_canvas() const { return copies->canvas(state.editor_main_canvas); }

int EditorWindow::current_tab() const { return tabs1->current(); }

Canvas* EditorWindow::shown_canvas() const {
    const int t = current_tab();
    return t == 0 ? main_picture_canvas() : part_canvas(t);
}

ComponentRef EditorWindow::copy_template() {
    const ComponentRef ref = copies->make_copy();
    copies->canvas(ref)->set_clip(view_area());
    return ref;
}

QRect EditorWindow::view_area() const { return QRect(0, kViewTop, vscroll1->x(), hscroll1->y() - kViewTop); }

void EditorWindow::select_tab(int index) {
    tabs1->set_current(index);
    layout_editor_tab();
}

void EditorWindow::on_editor_created() {
    clear_parts();
    switch (main.checked_split_mode()) {
    case SplitMode::split_halves_stacked: split_halves_stacked(); break;
    case SplitMode::split_quarters: split_quarters(); break;
    case SplitMode::split_sixths: split_sixths(); break;
    case SplitMode::split_ninths: split_ninths(); break;
    case SplitMode::split_halves_side: split_halves_side_by_side(); break;
    case SplitMode::split_manual:
        setup_manual_crop();
        state.manual_crop_mode = true;
        break;
    default: break;
    }
    rebuild_part_records();
    select_tab(0);
}

void EditorWindow::clear_parts() {
    tabs1->set_current(0);
    for (int n = tabs1->tab_count(); n > 1; --n) tabs1->delete_tab(1);
    platform.clock->process_events();
    if (copies->exists(state.editor_main_canvas)) copies->destroy(state.editor_main_canvas);
    for (const ComponentRef& ref : state.part_canvases) copies->destroy(ref);
    state.part_canvases.clear();
}

void EditorWindow::rebuild_part_records() {
    state.part_records.clear();
    for (const ComponentRef& ref : state.part_canvases) {
        Canvas* canvas = copies->canvas(ref);
        state.part_records.push_back(PartRecord{canvas ? canvas->snapshot() : PictureBytes(), 0.0f});
    }
}

void EditorWindow::setup_manual_crop() {
    state.editor_main_canvas = copy_template();
    Canvas* canvas = main_picture_canvas();
    canvas->resize(preview.width(), preview.height());
    canvas->copy_from(preview, preview.image().rect(), QPoint(0, 0));
}

void EditorWindow::layout_editor_tab() {
    const int t = current_tab();
    Canvas* shown = nullptr;
    if (t > 0) {
        shown = part_canvas(t);
        if (Canvas* m = main_picture_canvas()) m->hide();
    } else if (t == 0 && main_picture_canvas()) {
        shown = main_picture_canvas();
    }
    if (!shown) return;
    for (int k = 1; k <= part_count(); ++k) {
        if (Canvas* c = part_canvas(k); c && c != shown) c->hide();
    }
    hscroll1->setValue(0);
    vscroll1->setValue(0);
    shown->move(0, kViewTop);
    shown->set_clip(view_area());
    shown->show();
    // A canvas no larger than the view area gets no scrolling.
    vscroll1->setRange(0, qMax(0, shown->height() - vscroll1->height()));
    hscroll1->setRange(0, qMax(0, shown->width() - hscroll1->width()));
}

void EditorWindow::on_editor_resized() {
    const int w = client_width();
    const int h = client_height();
    tabs1->resize(w, tabs1->height());
    canvas1->resize(w - kBar, canvas1->height());
    vscroll1->setGeometry(w - kBar, vscroll1->y(), vscroll1->width(), h - 174);
    hscroll1->setGeometry(hscroll1->x(), h - 38, w - kBar, hscroll1->height());
    cover->move(w - kBar, h - 38);
    toolbar2->resize(w, toolbar2->height());
    layout_editor_tab();
}

void EditorWindow::on_editor_hscroll() {
    if (Canvas* c = shown_canvas()) c->move(0 - hscroll1->value(), c->y());
}

void EditorWindow::on_editor_vscroll() {
    if (Canvas* c = shown_canvas()) c->move(c->x(), kViewTop - vscroll1->value());
}

void EditorWindow::on_part_tab_changed() {
    end_drag_rotation();
    for (int k = 1; k <= part_count(); ++k) {
        if (Canvas* c = part_canvas(k)) c->set_pointer(Pointer::arrow);
    }
    layout_editor_tab();
}

void EditorWindow::on_editor_destroying() { state.part_canvases.clear(); }

void EditorWindow::on_editor_button_click() {}

void EditorWindow::end_drag_rotation() {
    state.rotation_armed = false;
    state.rotation_dragging = false;
    line1->set_shown(false);
    line2->set_shown(false);
    release_mouse_capture();
}

}  // namespace varudo
