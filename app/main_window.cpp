// The main window's controls, their places and wiring; the resize layout, the rulers and
// the scrolling of the preview.
#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "app/colour_picker.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/picture_box.h"
#include "platform/program_style.h"
#include "platform/scanner.h"
#include "platform/toolbar_arrow.h"

namespace varudo {

namespace {

// One button of the main toolbar: caption, picture file, tooltip (empty: none), and
// whether it is a separator or has the drop-down arrow.
struct ToolbarButton {
    const char* caption;
    // Base name only: build_controls puts it into ":/toolbar/%1.png", so "scan" loads
    // ":/toolbar/scan.png".
    const char* picture;
    const char* tooltip;
    bool separator;
    bool dropdown;
};

// A row's position is its identity: connect_handlers casts the index to MainToolbarButton, and
// separators take up positions too. Moving, adding or removing a row therefore needs the same
// change in that enumeration and in kMainToolbarPlaces.
const ToolbarButton kToolbarButtons[kMainToolbarPlaces] = {
    {"普通扫描", "scan", "测试", false, false},
    {"普通复印", "copy", "", false, false},
    {"证件复印", "id_copy", "", false, false},
    {"", "", "", true, false},
    {"连续扫描", "continuous", "", false, false},
    {"连续扫描证件", "continuous_id", "", false, false},
    {"分割保存", "split", "分割保存", false, true},
    {"打开保存目录", "open_folder", "", false, false},
    {"", "", "", true, false},
    {"最新公告", "news", "", false, false},
    {"自营商城", "shop", "", false, false},
    {"", "", "", true, false},
    {"帮助中心", "help", "帮助中心", false, false},
    {"联系客服", "contact", "联系客服", false, false},
    {"识别图中文字", "text", "", false, false},
};

// The position in this list is the number that on_split_item receives, so reordering the captions
// changes what a click selects.
const char* const kSplitItems[6] = {"两等份(横)", "两等分(竖)", "四等份", "六等份", "九等份", "手动裁减"};

// Small event hooks without a class of their own: a toolbar button without a tooltip
// swallows the tooltip event (Qt would show the caption), and the processing panel runs its
// animation only while shown.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject*, QEvent*)>;
    // The parent owns the hook and deletes it. Creating a hook watches nothing yet;
    // installEventFilter on the watched widget does that.
    EventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}
    // The handler's result is passed straight to Qt: true stops the event here, false lets the
    // watched widget receive it.
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    Handler handler_;
};

// Works on a copy of the font, so family and size stay as they were and only the weight differs
// once the caller sets it.
QFont bold_of(QFont font) {
    font.setBold(true);
    return font;
}

// Returns the pointer it was given, with its own type, so a control can be created, named and
// stored in one expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

}  // namespace

MainWindow::MainWindow(AppState& s, QWidget* parent)
    : QMainWindow(parent),
      state(s),
      platform(s.platform),
      editor_memory_(platform.program_folder, platform.clock),
      scan_session_(s.platform.scanner) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Varudo"));
    // The design's places are in pixels for a 12-pixel font.
    QFont design_font = font();
    design_font.setPixelSize(12);
    setFont(design_font);
    build_controls();
    connect_handlers();
    move(50, 50);
    resize(1080, 905);
}

MainWindow::~MainWindow() = default;

int MainWindow::client_width() const { return centralWidget()->width(); }

// Measured on the central widget, so the menu bar's height is not included. The layout code places
// its controls in this same area.
int MainWindow::client_height() const { return centralWidget()->height(); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Before the window is created (its first show) the controls are not laid out yet;
    // the created handler sets the start size, which runs the layout.
    if (created_) on_main_window_resized();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!created_) {
        // Set before the call, because the resize made by the created handler reaches resizeEvent,
        // which skips the layout while the flag is false. Later shows, such as after a hide, find
        // it true and do not run the handler again.
        created_ = true;
        on_main_window_created();
    }
}

void MainWindow::build_controls() {
    Controls& c = controls_;
    auto* client = named(new QWidget(this), "客户区");
    setCentralWidget(client);

    // ---- Menus ----
    c.main_menu = named(menuBar()->addMenu(QStringLiteral("菜单")), "菜单");
    c.detect_action = named(c.main_menu->addAction(QStringLiteral("检测")), "检测");
    c.debug_action = named(c.main_menu->addAction(QStringLiteral("调试")), "调试");
    c.debug_action->setCheckable(true);
    c.close_action = named(c.main_menu->addAction(QStringLiteral("关闭")), "关闭");
    c.options_menu = named(menuBar()->addMenu(QStringLiteral("选项")), "选项");
    c.tolerance_action = named(c.options_menu->addAction(QStringLiteral("色差值")), "色差值");

    c.split_menu = named(new QMenu(this), "分割菜单");
    for (int i = 0; i < 6; ++i) {
        c.split_actions[size_t(i)] = c.split_menu->addAction(QString::fromUtf8(kSplitItems[i]));
        c.split_actions[size_t(i)]->setObjectName(QString::fromUtf8(kSplitItems[i]));
        c.split_actions[size_t(i)]->setCheckable(true);
    }
    c.split_actions[0]->setChecked(true);

    // ---- Toolbar ----
    c.main_toolbar = named(new QToolBar(client), "工具条1");
    c.main_toolbar->setMovable(false);
    c.main_toolbar->setFloatable(false);
    c.main_toolbar->setIconSize(QSize(32, 32));
    c.main_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* tooltip_hook = new EventHook(this, [](QObject*, QEvent* event) { return event->type() == QEvent::ToolTip; });
    for (int i = 0; i < kMainToolbarPlaces; ++i) {
        const ToolbarButton& b = kToolbarButtons[i];
        QAction* action = nullptr;
        if (b.separator) {
            action = c.main_toolbar->addSeparator();
        } else {
            action =
                c.main_toolbar->addAction(png_icon(QStringLiteral(":/toolbar/%1.png").arg(QLatin1String(b.picture))),
                                          QString::fromUtf8(b.caption));
            action->setToolTip(QString::fromUtf8(b.tooltip));
            if (!*b.tooltip) {
                if (QWidget* button = c.main_toolbar->widgetForAction(action)) button->installEventFilter(tooltip_hook);
            }
        }
        c.toolbar_actions[size_t(i)] = action;
    }
    c.main_toolbar->setGeometry(0, 0, 919, qBound(28, c.main_toolbar->sizeHint().height(), 64));

    // ---- Scan device group ----
    c.device_group = named(new QGroupBox(QStringLiteral("扫描设备"), client), "分组框1");
    c.device_group->setGeometry(0, 65, 304, 124);
    c.device_label = named(new QLabel(QStringLiteral("选择输入设备："), c.device_group), "标签1");
    c.device_label->setGeometry(8, 14, 96, 24);
    c.device_box = named(new QComboBox(c.device_group), "组合框1");
    c.device_box->setGeometry(88, 16, 152, 20);
    c.refresh_button = named(new QPushButton(QStringLiteral("刷新"), c.device_group), "按钮1");
    c.refresh_button->setGeometry(242, 13, 56, 24);
    c.colour_mode_label = named(new QLabel(QStringLiteral("色彩模式："), c.device_group), "标签2");
    c.colour_mode_label->setGeometry(8, 40, 80, 24);
    c.colour_mode_box = named(new QComboBox(c.device_group), "组合框2");
    c.colour_mode_box->setGeometry(64, 40, 64, 20);
    c.resolution_label = named(new QLabel(QStringLiteral("扫描分辨率："), c.device_group), "标签3");
    c.resolution_label->setGeometry(132, 40, 72, 24);
    c.resolution_edit = named(new QLineEdit(QStringLiteral("96"), c.device_group), "编辑框1");
    c.resolution_edit->setGeometry(204, 41, 72, 20);
    c.dpi_label = named(new QLabel(QStringLiteral("DPI"), c.device_group), "标签4");
    c.dpi_label->setGeometry(280, 40, 20, 24);
    c.overlay_check = named(new QCheckBox(QStringLiteral("启用扫描叠加模式"), c.device_group), "选择框4");
    c.overlay_check->setGeometry(8, 66, 120, 24);
    c.transparent_colour_label = named(new QLabel(QStringLiteral("透明颜色："), c.device_group), "标签12");
    c.transparent_colour_label->setGeometry(134, 65, 56, 24);
    c.transparent_colour_picker = named(new ColourPicker(c.device_group), "颜色选择器1");
    c.transparent_colour_picker->setGeometry(192, 68, 110, 20);
    c.background_label = named(new QLabel(QStringLiteral("加入背景："), c.device_group), "标签7");
    c.background_label->setGeometry(8, 90, 56, 24);
    c.background_edit = named(new QLineEdit(c.device_group), "编辑框3");
    c.background_edit->setGeometry(64, 92, 194, 20);
    c.choose_background_button = named(new QPushButton(c.device_group), "按钮2");
    c.choose_background_button->setGeometry(257, 91, 22, 22);
    c.choose_background_button->setIcon(png_icon(QStringLiteral(":/buttons/choose.png")));
    c.choose_background_button->setIconSize(QSize(16, 16));
    c.clear_background_button = named(new QPushButton(c.device_group), "按钮3");
    c.clear_background_button->setGeometry(280, 91, 22, 22);
    c.clear_background_button->setIcon(png_icon(QStringLiteral(":/buttons/clear.png")));
    c.clear_background_button->setIconSize(QSize(16, 16));

    // ---- Save group ----
    c.save_group = named(new QGroupBox(QStringLiteral("保存设置"), client), "分组框2");
    c.save_group->setGeometry(0, 190, 304, 130);
    c.save_folder_label = named(new QLabel(QStringLiteral("保存位置："), c.save_group), "标签5");
    c.save_folder_label->setGeometry(8, 16, 56, 24);
    c.save_folder_edit = named(new QLineEdit(c.save_group), "编辑框2");
    c.save_folder_edit->setGeometry(64, 17, 200, 20);
    c.choose_save_folder_button = named(new QPushButton(QStringLiteral("..."), c.save_group), "按钮5");
    c.choose_save_folder_button->setGeometry(267, 15, 32, 22);
    c.format_label = named(new QLabel(QStringLiteral("保存格式："), c.save_group), "标签6");
    c.format_label->setGeometry(8, 41, 56, 24);
    c.format_box = named(new QComboBox(c.save_group), "组合框3");
    c.format_box->setGeometry(64, 43, 80, 20);
    c.quality_label = named(new QLabel(QStringLiteral("图片质量："), c.save_group), "标签8");
    c.quality_label->setGeometry(160, 42, 56, 24);
    c.quality_slider = named(new QSlider(Qt::Horizontal, c.save_group), "滑块条1");
    c.quality_slider->setGeometry(214, 40, 72, 24);
    c.quality_slider->setRange(1, 10);
    c.quality_slider->setValue(10);
    c.quality_slider->setPageStep(1);
    c.quality_value_label = named(new QLabel(QStringLiteral("10"), c.save_group), "标签9");
    c.quality_value_label->setGeometry(284, 42, 16, 24);
    c.manual_save_button = named(new QPushButton(QStringLiteral("手动保存"), c.save_group), "按钮6");
    c.manual_save_button->setGeometry(8, 68, 288, 24);
    c.save_and_open_button = named(new QPushButton(QStringLiteral("保存并打开目录"), c.save_group), "按钮7");
    c.save_and_open_button->setGeometry(8, 100, 288, 24);

    // ---- History and thumbnail ----
    c.history_list = named(new QTreeWidget(client), "超级列表框1");
    c.history_list->setGeometry(0, 320, 303, 144);
    c.history_list->setColumnCount(2);
    c.history_list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("地址")});
    c.history_list->setRootIsDecorated(false);
    c.history_list->setItemsExpandable(false);
    c.history_list->setUniformRowHeights(true);
    c.history_list->header()->setStretchLastSection(false);
    c.history_list->setColumnWidth(0, 50);
    c.history_list->setColumnWidth(1, 250);
    size_header_by_its_font(c.history_list);
    c.thumbnail_box = named(new PictureBox(client), "图片框2");
    c.thumbnail_box->setGeometry(0, 464, 304, 392);

    // ---- Preview frame, rulers, canvas ----
    c.preview_frame = named(new QLabel(client), "图片框1");
    c.preview_frame->setGeometry(304, 64, 600, 776);
    c.preview_canvas = named(new Canvas(c.preview_frame, Qt::white), "画板1");
    c.preview_canvas->setGeometry(24, 24, 575, 751);
    const QColor ruler_grey(192, 192, 192);
    c.top_ruler_canvas = named(new Canvas(c.preview_frame, ruler_grey), "画板x");
    c.top_ruler_canvas->setGeometry(24, 0, 128, 24);
    c.top_ruler_canvas->hide();
    c.top_ruler_box = named(new PictureBox(c.preview_frame), "图片框x");
    c.top_ruler_box->setGeometry(24, 0, 80, 24);
    c.left_ruler_canvas = named(new Canvas(c.preview_frame, ruler_grey), "画板y");
    c.left_ruler_canvas->setGeometry(0, 24, 24, 80);
    c.left_ruler_canvas->hide();
    c.left_ruler_box = named(new PictureBox(c.preview_frame), "图片框y");
    c.left_ruler_box->setGeometry(0, 24, 24, 32);
    // The ruler pictures are aligned to their boxes' corner, so a picture as large as its box
    // stands exactly where the ruler canvas stood.
    c.top_ruler_box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.left_ruler_box->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    c.preview_hscroll = named(new QScrollBar(Qt::Horizontal, client), "横向滚动条1");
    c.preview_hscroll->setGeometry(329, 838, 574, 18);
    c.preview_vscroll = named(new QScrollBar(Qt::Vertical, client), "纵向滚动条1");
    c.preview_vscroll->setGeometry(903, 89, 18, 750);
    // Opaque, so that a paint of the preview, which reaches under their edges, does not paint
    // them again as well.
    c.preview_hscroll->setAutoFillBackground(true);
    c.preview_vscroll->setAutoFillBackground(true);
    c.scroll_corner = named(new QLabel(client), "遮挡1");
    c.scroll_corner->setGeometry(904, 840, 18, 18);
    c.scroll_corner->setAutoFillBackground(true);

    // ---- Processing panel ----
    c.processing_panel = named(new QLabel(client), "图片框3");
    c.processing_panel->setGeometry(323, 386, 272, 104);
    c.processing_panel->setAutoFillBackground(true);
    {
        QPalette p = c.processing_panel->palette();
        p.setColor(QPalette::Window, QColor(192, 192, 192));
        c.processing_panel->setPalette(p);
    }
    c.processing_caption = named(new QLabel(QStringLiteral("正在处理图片"), c.processing_panel), "标签10");
    c.processing_caption->setGeometry(5, 19, 168, 50);
    c.processing_caption->setFont(bold_of(c.processing_caption->font()));
    c.processing_percent = named(new QLabel(QStringLiteral("0%"), c.processing_panel), "标签11");
    c.processing_percent->setGeometry(5, 62, 168, 26);
    c.processing_percent->setFont(bold_of(c.processing_percent->font()));
    c.processing_animation_box = named(new QLabel(c.processing_panel), "图片框4");
    c.processing_animation_box->setGeometry(173, -2, 108, 108);
    c.processing_movie = new QMovie(QStringLiteral(":/processing.gif"), QByteArray(), c.processing_animation_box);
    c.processing_movie->setScaledSize(QSize(108, 108));
    c.processing_movie->setCacheMode(QMovie::CacheAll);
    c.processing_animation_box->setMovie(c.processing_movie);
    c.processing_panel->hide();
}

void MainWindow::connect_handlers() {
    // Toolbar: a click passes the button (separators raise nothing); the arrow of the split
    // button raises the drop-down event instead of the click.
    for (int i = 0; i < kMainToolbarPlaces; ++i) {
        if (kToolbarButtons[i].separator) continue;
        const auto button = MainToolbarButton(i);
        connect(controls_.toolbar_actions[size_t(i)], &QAction::triggered, this,
                [this, button] { on_main_toolbar_click(button); });
        if (!kToolbarButtons[i].dropdown) continue;
        watch_dropdown_arrow(
            qobject_cast<QToolButton*>(controls_.main_toolbar->widgetForAction(controls_.toolbar_actions[size_t(i)])),
            [this, button] { on_main_toolbar_dropdown(button); });
    }

    // Menus. 调试 and the split items set their own check marks in their handlers, so the
    // mark that Qt flips on a click is put back first.
    connect(controls_.detect_action, &QAction::triggered, this, [this] { on_detect_item(); });
    connect(controls_.debug_action, &QAction::triggered, this, [this] {
        {
            const QSignalBlocker blocker(controls_.debug_action);
            controls_.debug_action->setChecked(!controls_.debug_action->isChecked());
        }
        on_debug_item();
    });
    connect(controls_.close_action, &QAction::triggered, this, [this] { on_close_item(); });
    connect(controls_.tolerance_action, &QAction::triggered, this, [this] { on_tolerance_item(); });
    for (int i = 0; i < 6; ++i) {
        connect(controls_.split_actions[size_t(i)], &QAction::triggered, this, [this, i] { on_split_item(i); });
    }

    // Devices.
    connect(controls_.refresh_button, &QPushButton::clicked, this, [this] { on_refresh_devices(); });
    // The user's choice of a device; rebuilding the list selects without raising it.
    connect(controls_.device_box, &QComboBox::activated, this, [this] { on_device_changed(); });

    // Settings controls: each raises its handler at every change of its value.
    connect(controls_.resolution_edit, &QLineEdit::textChanged, this, [this] { on_resolution_changed(); });
    connect(controls_.colour_mode_box, &QComboBox::currentIndexChanged, this, [this] { on_colour_mode_changed(); });
    connect(controls_.format_box, &QComboBox::currentIndexChanged, this, [this] { on_format_changed(); });
    connect(controls_.quality_slider, &QSlider::valueChanged, this, [this] { on_quality_changed(); });
    connect(controls_.overlay_check, &QCheckBox::clicked, this, [this] { on_overlay_toggled(); });
    connect(controls_.transparent_colour_picker, &ColourPicker::colour_chosen, this,
            [this] { on_transparent_colour_changed(); });
    connect(controls_.choose_save_folder_button, &QPushButton::clicked, this, [this] { on_choose_save_folder(); });
    connect(controls_.choose_background_button, &QPushButton::clicked, this, [this] { on_choose_background(); });
    connect(controls_.clear_background_button, &QPushButton::clicked, this, [this] { on_clear_background(); });

    // Saving and history.
    connect(controls_.manual_save_button, &QPushButton::clicked, this, [this] { manual_save(); });
    connect(controls_.save_and_open_button, &QPushButton::clicked, this, [this] { on_save_and_open_folder(); });
    connect(controls_.history_list, &QTreeWidget::itemDoubleClicked, this, [this] { on_history_double_click(); });

    // Preview scrolling.
    connect(controls_.preview_hscroll, &QScrollBar::valueChanged, this, [this] { on_preview_hscroll(); });
    connect(controls_.preview_vscroll, &QScrollBar::valueChanged, this, [this] { on_preview_vscroll(); });

    // The device's events.
    connect(&scan_session_, &ScanSession::page_arrived, this,
            [this](const PictureBytes& page, PagePurpose purpose) { on_page_arrived(page, purpose); });
    connect(&scan_session_, &ScanSession::picture_arrived, this,
            [this](const QImage& page, PagePurpose purpose) { on_page_arrived(page, purpose); });
    connect(&scan_session_, &ScanSession::failed, this,
            [this](const QString& reason) { on_acquisition_failed(reason); });

    // The processing animation runs only while its panel is shown.
    controls_.processing_panel->installEventFilter(
        new EventHook(controls_.processing_panel, [this](QObject*, QEvent* event) {
            if (event->type() == QEvent::Show) controls_.processing_movie->start();
            if (event->type() == QEvent::Hide) controls_.processing_movie->stop();
            return false;
        }));
}

// Places what depends on the window's size, working from the frame outward: the rulers take their
// length from the frame, and the scroll ranges take theirs from the bars, so each must be sized
// before it is read. For a client area of 1000 by 800, the frame at (304, 64) becomes 696 by 736.
void MainWindow::on_main_window_resized() {
    Controls& c = controls_;
    // The preview frame fills the window to its right and bottom edges.
    c.preview_frame->resize(client_width() - c.preview_frame->x(), client_height() - c.preview_frame->y());
    // The rulers run along the whole frame.
    c.top_ruler_canvas->resize(c.preview_frame->width(), c.top_ruler_canvas->height());
    // Box and canvas get the same length, so that the snapshot of the canvas fills the box
    // exactly.
    c.top_ruler_box->resize(c.preview_frame->width(), c.top_ruler_box->height());
    c.left_ruler_canvas->resize(c.left_ruler_canvas->width(), c.preview_frame->height());
    c.left_ruler_box->resize(c.left_ruler_box->width(), c.preview_frame->height());
    // The scroll bars and the corner block between them keep to the right and bottom edges.
    c.preview_vscroll->move(client_width() - 18, c.preview_vscroll->y());
    // The 18 leaves room for the horizontal bar: with a client height of 800 this bar runs from 89
    // for 800 - 89 - 18 = 693 pixels and ends at 782, where the other one begins.
    c.preview_vscroll->resize(c.preview_vscroll->width(), client_height() - c.preview_vscroll->y() - 18);
    c.preview_hscroll->move(c.preview_hscroll->x(), client_height() - 18);
    c.preview_hscroll->resize(client_width() - c.preview_hscroll->x() - 18, c.preview_hscroll->height());
    c.scroll_corner->move(client_width() - 18, client_height() - 18);
    // The processing panel stays in the middle.
    c.processing_panel->move(int((client_width() - c.processing_panel->width()) / 2.0),
                             int((client_height() - c.processing_panel->height()) / 2.0));
    // The rulers are drawn afresh for the new size, and the scroll bars take the ranges that
    // the preview now leaves hidden.
    draw_rulers(10);
    // Has to follow the resizing of both bars, because their lengths are taken as the visible size
    // of the preview.
    update_preview_scroll_ranges();
}

// Draws each ruler on its canvas, then hands a snapshot to the box that stays visible. Here
// spacing is the number of pixels between ticks and must be above zero; with 0 the position would
// never pass the ruler's end and the loops would not finish.
void MainWindow::draw_rulers(int spacing) {
    Controls& c = controls_;
    // Horizontal ruler: ticks every `spacing` pixels from its start, none at 0; the first tick
    // beyond the end is drawn too, since the test comes before each step.
    c.top_ruler_canvas->setVisible(true);
    c.top_ruler_box->setVisible(false);
    c.top_ruler_canvas->clear();
    platform.clock->process_events();
    // For a width of 600 and a spacing of 10, the test still passes at x = 600, so one more tick
    // is drawn at 610, outside the canvas, before the loop stops.
    for (int k = 0, x = 0; x <= c.top_ruler_canvas->width();) {
        ++k;
        x = spacing * k;
        const int s = c.preview_hscroll->value();
        // The scroll value is added to the tick's count, and sums divisible by 5 get a long line
        // and a number. With spacing 10 and s = 0 the first number is 5 at x = 50; with s = 3 it
        // is 5 at x = 20, from tick 2. The sum is made in 64 bits so that it cannot overflow.
        if ((qint64(k) + s) % 5 == 0) {
            c.top_ruler_canvas->draw_line(QPoint(x, 13), QPoint(x, 24));
            const QString number = QString::number(qint64(k) + s);
            // Half the text width is taken off to centre the number over its tick: a text 14 wide
            // at x = 50 starts at 43.
            c.top_ruler_canvas->draw_text(QPoint(int(x - c.top_ruler_canvas->text_width(number) / 2.0), 2), number);
        } else {
            c.top_ruler_canvas->draw_line(QPoint(x, 18), QPoint(x, 24));
        }
    }
    // Taken after the loop, so that the picture holds the complete ruler; then the box replaces
    // the canvas on screen.
    c.top_ruler_box->set_picture(c.top_ruler_canvas->snapshot());
    c.top_ruler_canvas->setVisible(false);
    c.top_ruler_box->setVisible(true);

    // Vertical ruler: the numbers run upward, placed by their width (offset 7 at tick 5,
    // 12 elsewhere).
    c.left_ruler_canvas->setVisible(true);
    c.left_ruler_box->setVisible(false);
    c.left_ruler_canvas->clear();
    // Same stepping as above, against the height and the vertical scroll value, so its last tick
    // also falls beyond the end.
    for (int k = 0, y = 0; y <= c.left_ruler_canvas->height();) {
        ++k;
        y = spacing * k;
        const int s = c.preview_vscroll->value();
        if ((qint64(k) + s) % 5 == 0) {
            c.left_ruler_canvas->draw_line(QPoint(13, y), QPoint(24, y));
            const QString number = QString::number(qint64(k) + s);
            // The smaller offset depends on the tick's count k, not on the number printed. With s
            // = 0 and a text 7 wide, tick 5 at y = 50 gives 50 - 3.5 + 7 = 53.5, cut to 53; tick
            // 10 at y = 100 with a width of 14 gives 105.
            const int top = int(y - c.left_ruler_canvas->text_width(number) / 2.0 + (k == 5 ? 7 : 12));
            c.left_ruler_canvas->draw_text(QPoint(2, top), number, 900);
        } else {
            c.left_ruler_canvas->draw_line(QPoint(18, y), QPoint(24, y));
        }
    }
    c.left_ruler_box->set_picture(c.left_ruler_canvas->snapshot());
    c.left_ruler_canvas->setVisible(false);
    c.left_ruler_box->setVisible(true);
}

// Call this again after the canvas or the bars change size. A canvas 751 high with a bar of 693
// can scroll by 58. If the present value lies above the new maximum, Qt lowers it and raises
// valueChanged, so the handlers below move the canvas back into view.
void MainWindow::update_preview_scroll_ranges() {
    // A canvas smaller than the visible area gives a maximum below zero: no scrolling.
    controls_.preview_vscroll->setRange(
        0, qMax(0, controls_.preview_canvas->height() - controls_.preview_vscroll->height()));
    controls_.preview_hscroll->setRange(
        0, qMax(0, controls_.preview_canvas->width() - controls_.preview_hscroll->width()));
}

// Only x changes, so the two directions scroll independently. The place is worked out from the
// bar's value and not from the last position, so repeated calls do not add up.
void MainWindow::on_preview_hscroll() {
    controls_.preview_canvas->move(24 - controls_.preview_hscroll->value(), controls_.preview_canvas->y());
}

// Value 0 puts the canvas right below the ruler at y = 24. At a maximum of 58 it stands at -34,
// and a height of 751 then ends at 717, just above the horizontal bar, which begins at 718 in the
// frame when the client area is 800 high.
void MainWindow::on_preview_vscroll() {
    controls_.preview_canvas->move(controls_.preview_canvas->x(), 24 - controls_.preview_vscroll->value());
}

}  // namespace varudo
