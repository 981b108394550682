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
#include "platform/scanner.h"
#include "platform/toolbar_arrow.h"

namespace varudo {

namespace {

// One button of the main toolbar: caption, picture file, tooltip (empty: none), and
// whether it is a separator or has the drop-down arrow.
struct ToolbarButton {
    const char* caption;
    const char* picture;
    const char* tooltip;
    bool separator;
    bool dropdown;
};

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

const char* const kSplitItems[6] = {"两等份(横)", "两等分(竖)", "四等份", "六等份", "九等份", "手动裁减"};

// Small event hooks without a class of their own: a toolbar button without a tooltip
// swallows the tooltip event (Qt would show the caption), and the processing panel runs its
// animation only while shown.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject*, QEvent*)>;
    EventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    Handler handler_;
};

QFont bold_of(QFont font) {
    font.setBold(true);
    return font;
}

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

}  // namespace

MainWindow::MainWindow(AppState& s, QWidget* parent) : QMainWindow(parent), state(s), platform(s.platform) {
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
        created_ = true;
        on_main_window_created();
    }
}

void MainWindow::build_controls() {
    auto* client = named(new QWidget(this), "客户区");
    setCentralWidget(client);

    // ---- Menus ----
    menu1 = named(menuBar()->addMenu(QStringLiteral("菜单")), "菜单");
    act_detect = named(menu1->addAction(QStringLiteral("检测")), "检测");
    act_debug = named(menu1->addAction(QStringLiteral("调试")), "调试");
    act_debug->setCheckable(true);
    act_close = named(menu1->addAction(QStringLiteral("关闭")), "关闭");
    menu2 = named(menuBar()->addMenu(QStringLiteral("选项")), "选项");
    act_tolerance = named(menu2->addAction(QStringLiteral("色差值")), "色差值");

    split_menu = named(new QMenu(this), "分割菜单");
    for (int i = 0; i < 6; ++i) {
        split_actions[size_t(i)] = split_menu->addAction(QString::fromUtf8(kSplitItems[i]));
        split_actions[size_t(i)]->setObjectName(QString::fromUtf8(kSplitItems[i]));
        split_actions[size_t(i)]->setCheckable(true);
    }
    split_actions[0]->setChecked(true);

    // ---- Toolbar ----
    toolbar1 = named(new QToolBar(client), "工具条1");
    toolbar1->setMovable(false);
    toolbar1->setFloatable(false);
    toolbar1->setIconSize(QSize(32, 32));
    toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* tooltip_hook = new EventHook(this, [](QObject*, QEvent* event) { return event->type() == QEvent::ToolTip; });
    for (int i = 0; i < kMainToolbarPlaces; ++i) {
        const ToolbarButton& b = kToolbarButtons[i];
        QAction* action = nullptr;
        if (b.separator) {
            action = toolbar1->addSeparator();
        } else {
            action = toolbar1->addAction(QIcon(QStringLiteral(":/toolbar/%1.png").arg(QLatin1String(b.picture))),
                                         QString::fromUtf8(b.caption));
            action->setToolTip(QString::fromUtf8(b.tooltip));
            if (!*b.tooltip) {
                if (QWidget* button = toolbar1->widgetForAction(action)) button->installEventFilter(tooltip_hook);
            }
        }
        toolbar_actions[size_t(i)] = action;
    }
    toolbar1->setGeometry(0, 0, 919, qBound(28, toolbar1->sizeHint().height(), 64));

    // ---- Scan device group ----
    group1 = named(new QGroupBox(QStringLiteral("扫描设备"), client), "分组框1");
    group1->setGeometry(0, 65, 304, 124);
    label1 = named(new QLabel(QStringLiteral("选择输入设备："), group1), "标签1");
    label1->setGeometry(8, 14, 96, 24);
    combo1 = named(new QComboBox(group1), "组合框1");
    combo1->setGeometry(88, 16, 152, 20);
    button1 = named(new QPushButton(QStringLiteral("刷新"), group1), "按钮1");
    button1->setGeometry(242, 13, 56, 24);
    label2 = named(new QLabel(QStringLiteral("色彩模式："), group1), "标签2");
    label2->setGeometry(8, 40, 80, 24);
    combo2 = named(new QComboBox(group1), "组合框2");
    combo2->setGeometry(64, 40, 64, 20);
    label3 = named(new QLabel(QStringLiteral("扫描分辨率："), group1), "标签3");
    label3->setGeometry(132, 40, 72, 24);
    edit1 = named(new QLineEdit(QStringLiteral("96"), group1), "编辑框1");
    edit1->setGeometry(204, 41, 72, 20);
    label4 = named(new QLabel(QStringLiteral("DPI"), group1), "标签4");
    label4->setGeometry(280, 40, 20, 24);
    check4 = named(new QCheckBox(QStringLiteral("启用扫描叠加模式"), group1), "选择框4");
    check4->setGeometry(8, 66, 120, 24);
    label12 = named(new QLabel(QStringLiteral("透明颜色："), group1), "标签12");
    label12->setGeometry(134, 65, 56, 24);
    picker1 = named(new ColourPicker(group1), "颜色选择器1");
    picker1->setGeometry(192, 68, 110, 20);
    label7 = named(new QLabel(QStringLiteral("加入背景："), group1), "标签7");
    label7->setGeometry(8, 90, 56, 24);
    edit3 = named(new QLineEdit(group1), "编辑框3");
    edit3->setGeometry(64, 92, 194, 20);
    button2 = named(new QPushButton(group1), "按钮2");
    button2->setGeometry(257, 91, 22, 22);
    button2->setIcon(QIcon(QStringLiteral(":/buttons/choose.png")));
    button2->setIconSize(QSize(16, 16));
    button3 = named(new QPushButton(group1), "按钮3");
    button3->setGeometry(280, 91, 22, 22);
    button3->setIcon(QIcon(QStringLiteral(":/buttons/clear.png")));
    button3->setIconSize(QSize(16, 16));

    // ---- Save group ----
    group2 = named(new QGroupBox(QStringLiteral("保存设置"), client), "分组框2");
    group2->setGeometry(0, 190, 304, 130);
    label5 = named(new QLabel(QStringLiteral("保存位置："), group2), "标签5");
    label5->setGeometry(8, 16, 56, 24);
    edit2 = named(new QLineEdit(group2), "编辑框2");
    edit2->setGeometry(64, 17, 200, 20);
    button5 = named(new QPushButton(QStringLiteral("..."), group2), "按钮5");
    button5->setGeometry(267, 15, 32, 22);
    label6 = named(new QLabel(QStringLiteral("保存格式："), group2), "标签6");
    label6->setGeometry(8, 41, 56, 24);
    combo3 = named(new QComboBox(group2), "组合框3");
    combo3->setGeometry(64, 43, 80, 20);
    label8 = named(new QLabel(QStringLiteral("图片质量："), group2), "标签8");
    label8->setGeometry(160, 42, 56, 24);
    slider1 = named(new QSlider(Qt::Horizontal, group2), "滑块条1");
    slider1->setGeometry(214, 40, 72, 24);
    slider1->setRange(1, 10);
    slider1->setValue(10);
    slider1->setPageStep(1);
    label9 = named(new QLabel(QStringLiteral("10"), group2), "标签9");
    label9->setGeometry(284, 42, 16, 24);
    button6 = named(new QPushButton(QStringLiteral("手动保存"), group2), "按钮6");
    button6->setGeometry(8, 68, 288, 24);
    button7 = named(new QPushButton(QStringLiteral("保存并打开目录"), group2), "按钮7");
    button7->setGeometry(8, 100, 288, 24);

    // ---- History and thumbnail ----
    list1 = named(new QTreeWidget(client), "超级列表框1");
    list1->setGeometry(0, 320, 303, 144);
    list1->setColumnCount(2);
    list1->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("地址")});
    list1->setRootIsDecorated(false);
    list1->setItemsExpandable(false);
    list1->setUniformRowHeights(true);
    list1->header()->setStretchLastSection(false);
    list1->setColumnWidth(0, 50);
    list1->setColumnWidth(1, 250);
    picbox2 = named(new PictureBox(client), "图片框2");
    picbox2->setGeometry(0, 464, 304, 392);

    // ---- Preview frame, rulers, canvas ----
    picbox1 = named(new QLabel(client), "图片框1");
    picbox1->setGeometry(304, 64, 600, 776);
    canvas1 = named(new Canvas(picbox1, Qt::white), "画板1");
    canvas1->setGeometry(24, 24, 575, 751);
    const QColor ruler_grey(192, 192, 192);
    canvasX = named(new Canvas(picbox1, ruler_grey), "画板x");
    canvasX->setGeometry(24, 0, 128, 24);
    canvasX->hide();
    picboxX = named(new PictureBox(picbox1), "图片框x");
    picboxX->setGeometry(24, 0, 80, 24);
    canvasY = named(new Canvas(picbox1, ruler_grey), "画板y");
    canvasY->setGeometry(0, 24, 24, 80);
    canvasY->hide();
    picboxY = named(new PictureBox(picbox1), "图片框y");
    picboxY->setGeometry(0, 24, 24, 32);
    // The ruler pictures are aligned to their boxes' corner, so a picture as large as its box
    // stands exactly where the ruler canvas stood.
    picboxX->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picboxY->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    hscroll1 = named(new QScrollBar(Qt::Horizontal, client), "横向滚动条1");
    hscroll1->setGeometry(329, 838, 574, 18);
    vscroll1 = named(new QScrollBar(Qt::Vertical, client), "纵向滚动条1");
    vscroll1->setGeometry(903, 89, 18, 750);
    cover1 = named(new QLabel(client), "遮挡1");
    cover1->setGeometry(904, 840, 18, 18);
    cover1->setAutoFillBackground(true);

    // ---- Processing panel ----
    picbox3 = named(new QLabel(client), "图片框3");
    picbox3->setGeometry(323, 386, 272, 104);
    picbox3->setAutoFillBackground(true);
    {
        QPalette p = picbox3->palette();
        p.setColor(QPalette::Window, QColor(192, 192, 192));
        picbox3->setPalette(p);
    }
    label10 = named(new QLabel(QStringLiteral("正在处理图片"), picbox3), "标签10");
    label10->setGeometry(5, 19, 168, 50);
    label10->setFont(bold_of(label10->font()));
    label11 = named(new QLabel(QStringLiteral("0%"), picbox3), "标签11");
    label11->setGeometry(5, 62, 168, 26);
    label11->setFont(bold_of(label11->font()));
    picbox4 = named(new QLabel(picbox3), "图片框4");
    picbox4->setGeometry(173, -2, 108, 108);
    movie4 = new QMovie(QStringLiteral(":/processing.gif"), QByteArray(), picbox4);
    movie4->setScaledSize(QSize(108, 108));
    movie4->setCacheMode(QMovie::CacheAll);
    picbox4->setMovie(movie4);
    picbox3->hide();
}

void MainWindow::connect_handlers() {
    // Toolbar: a click passes the button (separators raise nothing); the arrow of the split
    // button raises the drop-down event instead of the click.
    for (int i = 0; i < kMainToolbarPlaces; ++i) {
        if (kToolbarButtons[i].separator) continue;
        const auto button = MainToolbarButton(i);
        connect(toolbar_actions[size_t(i)], &QAction::triggered, this, [this, button] { on_main_toolbar_click(button); });
        if (!kToolbarButtons[i].dropdown) continue;
        watch_dropdown_arrow(qobject_cast<QToolButton*>(toolbar1->widgetForAction(toolbar_actions[size_t(i)])),
                             [this, button] { on_main_toolbar_dropdown(button); });
    }

    // Menus. 调试 and the split items set their own check marks in their handlers, so the
    // mark that Qt flips on a click is put back first.
    connect(act_detect, &QAction::triggered, this, [this] { on_detect_item(); });
    connect(act_debug, &QAction::triggered, this, [this] {
        {
            const QSignalBlocker blocker(act_debug);
            act_debug->setChecked(!act_debug->isChecked());
        }
        on_debug_item();
    });
    connect(act_close, &QAction::triggered, this, [this] { on_close_item(); });
    connect(act_tolerance, &QAction::triggered, this, [this] { on_tolerance_item(); });
    for (int i = 0; i < 6; ++i) {
        connect(split_actions[size_t(i)], &QAction::triggered, this, [this, i] { on_split_item(i); });
    }

    // Devices.
    connect(button1, &QPushButton::clicked, this, [this] { on_refresh_devices(); });
    // The user's choice of a device; rebuilding the list selects without raising it.
    connect(combo1, &QComboBox::activated, this, [this] { on_device_changed(); });

    // Settings controls: each raises its handler at every change of its value.
    connect(edit1, &QLineEdit::textChanged, this, [this] { on_resolution_changed(); });
    connect(combo2, &QComboBox::currentIndexChanged, this, [this] { on_colour_mode_changed(); });
    connect(combo3, &QComboBox::currentIndexChanged, this, [this] { on_format_changed(); });
    connect(slider1, &QSlider::valueChanged, this, [this] { on_quality_changed(); });
    connect(check4, &QCheckBox::clicked, this, [this] { on_overlay_toggled(); });
    connect(picker1, &ColourPicker::colour_chosen, this, [this] { on_transparent_colour_changed(); });
    connect(button5, &QPushButton::clicked, this, [this] { on_choose_save_folder(); });
    connect(button2, &QPushButton::clicked, this, [this] { on_choose_background(); });
    connect(button3, &QPushButton::clicked, this, [this] { on_clear_background(); });

    // Saving and history.
    connect(button6, &QPushButton::clicked, this, [this] { manual_save(); });
    connect(button7, &QPushButton::clicked, this, [this] { on_save_and_open_folder(); });
    connect(list1, &QTreeWidget::itemDoubleClicked, this, [this] { on_history_double_click(); });

    // Preview scrolling.
    connect(hscroll1, &QScrollBar::valueChanged, this, [this] { on_preview_hscroll(); });
    connect(vscroll1, &QScrollBar::valueChanged, this, [this] { on_preview_vscroll(); });

    // The device's events.
    if (platform.scanner) {
        connect(platform.scanner, &ScannerDevice::picture_arrived, this,
                [this](const PictureBytes& page, int width, int height) { on_picture_arrived(page, width, height); });
        connect(platform.scanner, &ScannerDevice::acquisition_failed, this,
                [this](const QString& reason) { on_acquisition_failed(reason); });
    }

    // The processing animation runs only while its panel is shown.
    picbox3->installEventFilter(new EventHook(picbox3, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::Show) movie4->start();
        if (event->type() == QEvent::Hide) movie4->stop();
        return false;
    }));
}

void MainWindow::on_main_window_resized() {
    // The preview frame fills the window to its right and bottom edges.
    picbox1->resize(client_width() - picbox1->x(), client_height() - picbox1->y());
    // The rulers run along the whole frame.
    canvasX->resize(picbox1->width(), canvasX->height());
    picboxX->resize(picbox1->width(), picboxX->height());
    canvasY->resize(canvasY->width(), picbox1->height());
    picboxY->resize(picboxY->width(), picbox1->height());
    // The scroll bars and the corner block between them keep to the right and bottom edges.
    vscroll1->move(client_width() - 18, vscroll1->y());
    vscroll1->resize(vscroll1->width(), client_height() - vscroll1->y() - 18);
    hscroll1->move(hscroll1->x(), client_height() - 18);
    hscroll1->resize(client_width() - hscroll1->x() - 18, hscroll1->height());
    cover1->move(client_width() - 18, client_height() - 18);
    // The processing panel stays in the middle.
    picbox3->move(int((client_width() - picbox3->width()) / 2.0), int((client_height() - picbox3->height()) / 2.0));
    // The rulers are drawn afresh for the new size, and the scroll bars take the ranges that
    // the preview now leaves hidden.
    draw_rulers(10);
    update_preview_scroll_ranges();
}

void MainWindow::draw_rulers(int spacing) {
    // Horizontal ruler: ticks every `spacing` pixels from its start, none at 0; the first tick
    // beyond the end is drawn too, since the test comes before each step.
    canvasX->setVisible(true);
    picboxX->setVisible(false);
    canvasX->clear();
    platform.clock->process_events();
    for (int k = 0, x = 0; x <= canvasX->width();) {
        ++k;
        x = spacing * k;
        const int s = hscroll1->value();
        if ((qint64(k) + s) % 5 == 0) {
            canvasX->draw_line(QPoint(x, 13), QPoint(x, 24));
            const QString number = QString::number(qint64(k) + s);
            canvasX->draw_text(QPoint(int(x - canvasX->text_width(number) / 2.0), 2), number);
        } else {
            canvasX->draw_line(QPoint(x, 18), QPoint(x, 24));
        }
    }
    picboxX->set_picture(canvasX->snapshot());
    canvasX->setVisible(false);
    picboxX->setVisible(true);

    // Vertical ruler: the numbers run upward, placed by their width (offset 7 at tick 5,
    // 12 elsewhere).
    canvasY->setVisible(true);
    picboxY->setVisible(false);
    canvasY->clear();
    for (int k = 0, y = 0; y <= canvasY->height();) {
        ++k;
        y = spacing * k;
        const int s = vscroll1->value();
        if ((qint64(k) + s) % 5 == 0) {
            canvasY->draw_line(QPoint(13, y), QPoint(24, y));
            const QString number = QString::number(qint64(k) + s);
            const int top = int(y - canvasY->text_width(number) / 2.0 + (k == 5 ? 7 : 12));
            canvasY->draw_text(QPoint(2, top), number, 900);
        } else {
            canvasY->draw_line(QPoint(18, y), QPoint(24, y));
        }
    }
    picboxY->set_picture(canvasY->snapshot());
    canvasY->setVisible(false);
    picboxY->setVisible(true);
}

void MainWindow::update_preview_scroll_ranges() {
    // A canvas smaller than the visible area gives a maximum below zero: no scrolling.
    vscroll1->setRange(0, qMax(0, canvas1->height() - vscroll1->height()));
    hscroll1->setRange(0, qMax(0, canvas1->width() - hscroll1->width()));
}

void MainWindow::on_preview_hscroll() { canvas1->move(24 - hscroll1->value(), canvas1->y()); }

void MainWindow::on_preview_vscroll() { canvas1->move(canvas1->x(), 24 - vscroll1->value()); }

}  // namespace varudo
