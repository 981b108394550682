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

// The position of a row in its table is the index the click handlers receive. The caption doubles
// as the action's object name, and picture is the bare file name placed into the resource path.
struct ToolbarButton {
    const char* caption;  // nullptr: a separator
    const char* picture;
    bool dropdown;
};

// The order must match SplitButton in the header. The separator takes index 5, which is why saving
// the current picture is 6 and saving all is 7.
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

// The order must match EditButton in the header. The separator takes index 1, so the clockwise
// turn is 2.
const ToolbarButton kEditButtons[7] = {
    {"裁剪", "crop", false},
    {nullptr, nullptr, false},
    {"顺时针90°", "clockwise", false},
    {"逆时针90°", "counterclockwise", false},
    {"旋转任意角度", "free_angle", false},
    {"手动旋转", "drag", false},
    {"自动矫正", "correct", true},
};

// Returns the object with its own type kept, so that a control can be made, named and assigned in
// one expression.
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
        // Both callbacks are captured by copy. The references passed in are bound to temporaries
        // made for the call in build_controls, which are gone long before the first click.
        QObject::connect(out[i], &QAction::triggered, bar, [on_click, index] { on_click(index); });
        if (b.dropdown) {
            // The tool button exists only once the bar has taken the action, so the arrow is
            // hooked up after addAction.
            watch_dropdown_arrow(qobject_cast<QToolButton*>(bar->widgetForAction(out[i])),
                                 [on_arrow, index] { on_arrow(index); });
        }
    }
}

// Two checkable items of a pop-up menu, the first checked; the handlers set the marks.
void fill_radio_menu(QMenu* menu, QAction*& first, QAction*& second, const char* first_text, const char* second_text) {
    // No action group ties the two items together, so checking one leaves the other as it is. Each
    // handler has to set both marks.
    first = named(menu->addAction(QString::fromUtf8(first_text)), first_text);
    second = named(menu->addAction(QString::fromUtf8(second_text)), second_text);
    first->setCheckable(true);
    second->setCheckable(true);
    first->setChecked(true);
}

// A menu item whose handler sets the check marks itself: the mark Qt flips on the click is
// put back before the handler runs.
void connect_marked_item(QAction* item, QObject* context, std::function<void()> handler) {
    // Qt toggles a checkable action before it emits triggered. Clicking an item that is already
    // checked would therefore clear it; flipping it back restores the state from before the click.
    QObject::connect(item, &QAction::triggered, context, [item, handler = std::move(handler)] {
        {
            // Keeps the flip back from being signalled. The blocker's scope ends before the
            // handler runs, so the marks the handler sets are signalled as usual.
            const QSignalBlocker blocker(item);
            item->setChecked(!item->isChecked());
        }
        handler();
    });
}

}  // namespace

EditorWindow::EditorWindow(const Platform& platform, EditorOpening opening, EditorMemory& memory, const Canvas& preview,
                           QWidget* parent)
    : QDialog(parent), platform_(platform), opening_(std::move(opening)), memory_(memory), preview_(preview) {
    setObjectName(QStringLiteral("EditorWindow"));
    setWindowTitle(QStringLiteral("分割图片"));
    if (parent) setFont(parent->font());
    memory_.part_records.set_fill(opening_.rotation_fill);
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
    controls_.toolbar1 = named(new QToolBar(this), "工具条1");
    controls_.toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fill_toolbar(
        controls_.toolbar1, kSplitButtons, 32, controls_.split_buttons,
        [this](int i) {
            // The user may act in the editor while all parts are saved, between the saves.
            const auto kind = i == split_button_save_all ? HandlerQueue::Kind::open : HandlerQueue::Kind::closed;
            input_.run([this, i] { on_split_toolbar_click(i); }, kind);
        },
        [this](int i) { on_split_toolbar_dropdown(i); });
    controls_.toolbar1->setGeometry(0, 0, 753, 36);

    controls_.toolbar2 = named(new QToolBar(this), "工具条2");
    controls_.toolbar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fill_toolbar(
        controls_.toolbar2, kEditButtons, 24, controls_.edit_buttons,
        [this](int i) { input_.run([this, i] { on_edit_toolbar_click(i); }); },
        [this](int i) { on_edit_toolbar_dropdown(i); });
    controls_.toolbar2->setGeometry(0, 60, 753, 52);

    controls_.tabs1 = named(new TabControl(this), "高级选择夹1");
    controls_.tabs1->add_tab(QStringLiteral("主图"));
    controls_.tabs1->setGeometry(0, 112, 752, 24);

    controls_.canvas1 = named(new Canvas(this), "画板1");
    controls_.canvas1->setGeometry(0, kViewTop, 736, 504);
    controls_.canvas1->hide();
    controls_.copies = new CanvasCopies(*controls_.canvas1);
    controls_.copies->setParent(this);

    controls_.vscroll1 = named(new QScrollBar(Qt::Vertical, this), "纵向滚动条1");
    controls_.vscroll1->setGeometry(736, kViewTop, kBar, 504);
    controls_.hscroll1 = named(new QScrollBar(Qt::Horizontal, this), "横向滚动条1");
    controls_.hscroll1->setGeometry(0, 640, 736, kBar);
    controls_.cover = named(new QLabel(this), "遮挡");
    controls_.cover->setGeometry(736, 640, kBar, kBar);
    controls_.cover->setAutoFillBackground(true);

    controls_.status1 = named(new StatusBar({50}, {QStringLiteral("状态")}, this), "状态条1");
    controls_.status1->setGeometry(0, 657, 753, 20);

    controls_.line1 = named(new LineControl(LineControl::Diagonal::rising, this), "线1");
    controls_.line1->set_left(560);
    controls_.line1->set_top(0);
    controls_.line1->set_line_width(100);
    controls_.line1->set_line_height(100);
    controls_.line1->set_shown(false);
    controls_.line2 = named(new LineControl(LineControl::Diagonal::falling, this), "线2");
    controls_.line2->set_left(544);
    controls_.line2->set_top(-32);
    controls_.line2->set_line_width(100);
    controls_.line2->set_line_height(100);
    controls_.line2->set_shown(false);

    controls_.button1 = named(new QPushButton(this), "按钮1");
    controls_.button1->setGeometry(584, 72, 80, 32);
    // The button of the design lies over the edit toolbar; it stays there, under the toolbar's
    // buttons, as in the design.
    controls_.button1->lower();

    controls_.halves_menu = named(new QMenu(this), "二等份菜单");
    fill_radio_menu(controls_.halves_menu, controls_.halves_stacked_item, controls_.halves_side_by_side_item,
                    "横向分割", "竖向分割");
    controls_.correct_menu = named(new QMenu(this), "矫正菜单");
    fill_radio_menu(controls_.correct_menu, controls_.correct_single_item, controls_.correct_all_item, "单张", "全部");
}

void EditorWindow::connect_handlers() {
    connect(controls_.tabs1, &TabControl::current_tab_changed, this, [this] { on_part_tab_changed(); });
    connect(controls_.hscroll1, &QScrollBar::valueChanged, this, [this] { on_editor_hscroll(); });
    connect(controls_.vscroll1, &QScrollBar::valueChanged, this, [this] { on_editor_vscroll(); });
    connect(controls_.button1, &QPushButton::clicked, this, [this] { on_editor_button_click(); });
    connect_marked_item(controls_.halves_stacked_item, this,
                        [this] { input_.run([this] { on_halves_stacked_item(); }); });
    connect_marked_item(controls_.halves_side_by_side_item, this,
                        [this] { input_.run([this] { on_halves_side_by_side_item(); }); });
    connect_marked_item(controls_.correct_single_item, this,
                        [this] { input_.run([this] { on_correct_single_item(); }); });
    connect_marked_item(controls_.correct_all_item, this, [this] { input_.run([this] { on_correct_all_item(); }); });
    // The template's mouse events, raised by every copy of it. A press or a move that comes
    // while another handler runs is passed over: it changes no part, and the canvas it came
    // from may be gone once that handler has finished. The release that turns the part waits.
    connect(controls_.copies, &CanvasCopies::mouse_pressed, this, [this](int button, int x, int y) {
        if (button == int(Qt::LeftButton) && !input_.closed())
            input_.run([this, x, y] { on_rotation_mouse_down(x, y); });
    });
    connect(controls_.copies, &CanvasCopies::mouse_moved, this, [this](int x, int y) {
        if (!input_.closed()) input_.run([this, x, y] { on_rotation_mouse_move(x, y); });
    });
    connect(controls_.copies, &CanvasCopies::mouse_released, this, [this](int button, int x, int y) {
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
    controls_.toolbar1->resize(client_width() - 1, controls_.toolbar1->height());
    controls_.status1->setGeometry(0, client_height() - 21, client_width() - 1, controls_.status1->height());
    on_editor_resized();
}

Canvas* EditorWindow::part_canvas(int k) const {
    if (k < 1 || k > part_count()) return nullptr;
    return controls_.copies->canvas(part_canvases_[size_t(k - 1)]);
}

Canvas* EditorWindow::main_picture_canvas() const { return controls_.copies->canvas(editor_main_canvas_); }

int EditorWindow::current_tab() const { return controls_.tabs1->current(); }

Canvas* EditorWindow::shown_canvas() const {
    const int t = current_tab();
    return t == 0 ? main_picture_canvas() : part_canvas(t);
}

ComponentRef EditorWindow::copy_template() {
    const ComponentRef ref = controls_.copies->make_copy();
    controls_.copies->canvas(ref)->set_clip(view_area());
    return ref;
}

QRect EditorWindow::view_area() const {
    return QRect(0, kViewTop, controls_.vscroll1->x(), controls_.hscroll1->y() - kViewTop);
}

void EditorWindow::select_tab(int index) {
    controls_.tabs1->set_current(index);
    layout_editor_tab();
}

void EditorWindow::on_editor_created() {
    clear_parts();
    switch (opening_.split) {
    case SplitMode::split_halves_stacked: split_halves_stacked(); break;
    case SplitMode::split_quarters: split_quarters(); break;
    case SplitMode::split_sixths: split_sixths(); break;
    case SplitMode::split_ninths: split_ninths(); break;
    case SplitMode::split_halves_side: split_halves_side_by_side(); break;
    case SplitMode::split_manual:
        setup_manual_crop();
        memory_.manual_crop_mode = true;
        break;
    }
    select_tab(0);
}

void EditorWindow::clear_parts() {
    controls_.tabs1->set_current(0);
    for (int n = controls_.tabs1->tab_count(); n > 1; --n) controls_.tabs1->delete_tab(1);
    platform_.clock->process_events();
    if (controls_.copies->exists(editor_main_canvas_)) controls_.copies->destroy(editor_main_canvas_);
    for (const ComponentRef& ref : part_canvases_) controls_.copies->destroy(ref);
    part_canvases_.clear();
}

void EditorWindow::setup_manual_crop() {
    memory_.part_records.show_whole(preview_.image());
    editor_main_canvas_ = copy_template();
    main_picture_canvas()->show_picture(memory_.part_records.shown(0));
}

void EditorWindow::add_part_canvas(int k) {
    const ComponentRef ref = copy_template();
    Canvas* canvas = controls_.copies->canvas(ref);
    canvas->show_picture(memory_.part_records.shown(k));
    canvas->show();
    // The canvas is listed before its tab exists, so a tab-changed handler always finds it.
    part_canvases_.push_back(ref);
    controls_.tabs1->set_current(controls_.tabs1->add_tab(PartList::title(k)));
}

void EditorWindow::redraw_part(int k, bool repaint_cleared) {
    Canvas* canvas = part_canvas(k);
    if (!canvas) return;
    if (repaint_cleared) {
        canvas->resize(memory_.part_records.shown(k).size());
        canvas->clear();
        platform_.clock->process_events();
    }
    canvas->show_picture(memory_.part_records.shown(k));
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
    controls_.hscroll1->setValue(0);
    controls_.vscroll1->setValue(0);
    shown->move(0, kViewTop);
    shown->set_clip(view_area());
    shown->show();
    // A canvas no larger than the view area gets no scrolling.
    controls_.vscroll1->setRange(0, qMax(0, shown->height() - controls_.vscroll1->height()));
    controls_.hscroll1->setRange(0, qMax(0, shown->width() - controls_.hscroll1->width()));
}

void EditorWindow::on_editor_resized() {
    const int w = client_width();
    const int h = client_height();
    controls_.tabs1->resize(w, controls_.tabs1->height());
    controls_.canvas1->resize(w - kBar, controls_.canvas1->height());
    controls_.vscroll1->setGeometry(w - kBar, controls_.vscroll1->y(), controls_.vscroll1->width(), h - 174);
    controls_.hscroll1->setGeometry(controls_.hscroll1->x(), h - 38, w - kBar, controls_.hscroll1->height());
    controls_.cover->move(w - kBar, h - 38);
    controls_.toolbar2->resize(w, controls_.toolbar2->height());
    layout_editor_tab();
}

void EditorWindow::on_editor_hscroll() {
    if (Canvas* c = shown_canvas()) c->move(0 - controls_.hscroll1->value(), c->y());
}

void EditorWindow::on_editor_vscroll() {
    if (Canvas* c = shown_canvas()) c->move(c->x(), kViewTop - controls_.vscroll1->value());
}

void EditorWindow::on_part_tab_changed() {
    end_drag_rotation();
    for (int k = 1; k <= part_count(); ++k) {
        // An armed drag gives its part canvas the rotation pointer, and ending the drag does not
        // take it back, so it is reset on all parts.
        if (Canvas* c = part_canvas(k)) c->set_pointer(Pointer::arrow);
    }
    layout_editor_tab();
}

void EditorWindow::on_editor_destroying() { part_canvases_.clear(); }

void EditorWindow::on_editor_button_click() {}

void EditorWindow::end_drag_rotation() {
    rotation_armed_ = false;
    rotation_dragging_ = false;
    controls_.line1->set_shown(false);
    controls_.line2->set_shown(false);
    release_mouse_capture();
}

}  // namespace varudo
