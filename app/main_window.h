#pragma once
// The main window: settings and history on the left, the toolbar on top, the preview with
// its rulers and scroll bars in the rest. Controls carry their design names as object names.
#include <QMainWindow>
#include <array>

#include "app/app_state.h"
#include "platform/types.h"
#include "scan/toolbar_buttons.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QScrollBar;
class QSlider;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace varudo {

class Canvas;
class ColourPicker;
class PictureBox;

// Texts of the split menu, in menu order.
enum SplitMode : int { split_halves_stacked, split_halves_side, split_quarters, split_sixths, split_ninths, split_manual };

// What recolour_picture pulls the colours close to: white, or the colour it is given.
enum class RecolourTarget { white, colour };

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state;
    const Platform& platform;

    // ---- Controls (object names in brackets) ----
    QToolBar* toolbar1 = nullptr;                // 工具条1
    std::array<QAction*, kMainToolbarPlaces> toolbar_actions{};  // by place, separators included
    QGroupBox* group1 = nullptr;                 // 分组框1 "扫描设备"
    QLabel* label1 = nullptr;
    QComboBox* combo1 = nullptr;   // 组合框1, devices (item data: source index)
    QPushButton* button1 = nullptr;  // 按钮1 "刷新"
    QLabel* label2 = nullptr;
    QComboBox* combo2 = nullptr;  // 组合框2, colour modes (item data: PixelType)
    QLabel* label3 = nullptr;
    QLineEdit* edit1 = nullptr;  // 编辑框1, resolution
    QLabel* label4 = nullptr;
    QCheckBox* check4 = nullptr;  // 选择框4, overlay
    QLabel* label12 = nullptr;
    ColourPicker* picker1 = nullptr;  // 颜色选择器1
    QLabel* label7 = nullptr;
    QLineEdit* edit3 = nullptr;      // 编辑框3, background picture
    QPushButton* button2 = nullptr;  // 按钮2, choose background
    QPushButton* button3 = nullptr;  // 按钮3, clear background
    QGroupBox* group2 = nullptr;     // 分组框2 "保存设置"
    QLabel* label5 = nullptr;
    QLineEdit* edit2 = nullptr;      // 编辑框2, save folder
    QPushButton* button5 = nullptr;  // 按钮5 "..."
    QLabel* label6 = nullptr;
    QComboBox* combo3 = nullptr;  // 组合框3, formats (item data: SaveFormat)
    QLabel* label8 = nullptr;
    QSlider* slider1 = nullptr;  // 滑块条1, quality 1..10
    QLabel* label9 = nullptr;    // 标签9, quality caption
    QPushButton* button6 = nullptr;  // 按钮6 "手动保存"
    QPushButton* button7 = nullptr;  // 按钮7 "保存并打开目录"
    QTreeWidget* list1 = nullptr;    // 超级列表框1, history
    PictureBox* picbox2 = nullptr;   // 图片框2, thumbnail

    QLabel* picbox1 = nullptr;  // 图片框1, the preview frame
    Canvas* canvasX = nullptr;  // 画板x
    PictureBox* picboxX = nullptr;  // 图片框x
    Canvas* canvasY = nullptr;      // 画板y
    PictureBox* picboxY = nullptr;  // 图片框y
    Canvas* canvas1 = nullptr;      // 画板1, the preview canvas
    QScrollBar* hscroll1 = nullptr;  // 横向滚动条1
    QScrollBar* vscroll1 = nullptr;  // 纵向滚动条1
    QLabel* cover1 = nullptr;        // 遮挡1

    QLabel* picbox3 = nullptr;  // 图片框3, the processing panel
    QLabel* label10 = nullptr;  // "正在处理图片"
    QLabel* label11 = nullptr;  // percentage
    QLabel* picbox4 = nullptr;  // the animation
    QMovie* movie4 = nullptr;

    QMenu* menu1 = nullptr;  // 菜单
    QAction* act_detect = nullptr;  // 检测
    QAction* act_debug = nullptr;   // 调试 (checkable)
    QAction* act_close = nullptr;   // 关闭
    QMenu* menu2 = nullptr;         // 选项
    QAction* act_tolerance = nullptr;  // 色差值
    QMenu* split_menu = nullptr;       // 分割菜单
    std::array<QAction*, 6> split_actions{};

    // Client area size (the window's inside, below the menu bar).
    int client_width() const;
    int client_height() const;

    // ---- Start-up and shutdown ----
    void on_main_window_created();
    void on_close_item();

    // ---- Layout, rulers, scrolling ----
    void on_main_window_resized();
    void draw_rulers(int spacing);
    void update_preview_scroll_ranges();
    void on_preview_hscroll();
    void on_preview_vscroll();

    // ---- Settings ----
    QString read_setting(const QString& key, const QString& fallback = QString()) const;
    void write_setting(const QString& key, const QString& value) const;
    void load_settings();
    void on_resolution_changed();
    void on_colour_mode_changed();
    void on_format_changed();
    void on_quality_changed();
    void on_overlay_toggled();
    void on_transparent_colour_changed();
    void on_choose_save_folder();
    void on_choose_background();
    void on_clear_background();
    void on_tolerance_item();

    // ---- Debug log ----
    void on_debug_item();
    void write_debug_line(const QString& message);

    // ---- Desktop shortcut ----
    void offer_desktop_shortcut();

    // ---- Device list ----
    void on_refresh_devices();
    void refresh_device_list();
    void on_device_changed();

    // ---- Toolbar and acquisition ----
    void on_main_toolbar_click(MainToolbarButton button);
    void on_main_toolbar_dropdown(MainToolbarButton button);
    void start_acquisition();
    // The device prepared from the source, resolution and colour-mode controls, and one
    // acquisition started; the preview is left as it is.
    void acquire_from_controls();
    void start_copy();
    void start_id_copy();
    void run_continuous_scan(bool two_sided);
    void on_acquisition_failed(const QString& reason);
    // A page came but does not decode: its job fails like a failed acquisition.
    void on_page_unreadable();

    // ---- Page arrival ----
    void on_picture_arrived(const PictureBytes& page, int width, int height);
    void draw_background();
    void print_picture(const QImage& picture);
    PictureBytes recolour_picture(const PictureBytes& picture, Colour colour, RecolourTarget target);
    void scan_two_sides_merged();
    // The whitening of a two-sided pass's second side, with its progress panel.
    void whiten_second_side(QImage& side);

    // ---- Saving and history ----
    void manual_save();
    void on_save_and_open_folder();
    void save_picture_bytes(const PictureBytes& picture);
    void save_after_scan();
    void add_history_row(const QString& path);
    void on_history_double_click();

    // ---- Device check ----
    void on_detect_item();
    void run_device_check();

    // ---- Split menu ----
    void on_split_item(int mode);
    int checked_split_mode() const;
    // Opens the picture editor modally; returns when it has closed.
    void open_editor_window();

    // Abandons the job under way: its late page is dropped, its flags go back to 0, and every
    // routine waiting for it stops waiting.
    void abandon_job();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_controls();
    void connect_handlers();
    bool created_ = false;
    // The recolouring's output, kept for the next page of the same size (see recolour_bmp24).
    PictureBytes recolour_output_;
};

}  // namespace varudo
