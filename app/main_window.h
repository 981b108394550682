#pragma once
// The main window: settings and history on the left, the toolbar on top, the preview with
// its rulers and scroll bars in the rest. Controls carry their design names as object names.
#include <QMainWindow>
#include <array>

#include "app/app_state.h"
#include "platform/types.h"
#include "scan/scan_session.h"
#include "scan/toolbar_buttons.h"
#include "tools/editor_opening.h"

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

// What recolour_picture pulls the colours close to: white, or the colour it is given.
enum class RecolourTarget { white, colour };

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state;
    const Platform& platform;

    // The window's controls, by what they are for; each keeps its design name as its object
    // name (in brackets), which is how the layout tests find them.
    struct Controls {
        // The toolbar, and its actions by place (separators included).
        QToolBar* main_toolbar = nullptr;  // 工具条1
        std::array<QAction*, kMainToolbarPlaces> toolbar_actions{};

        // "扫描设备": the device, its colour mode and resolution, the overlay and the background.
        QGroupBox* device_group = nullptr;                  // 分组框1
        QLabel* device_label = nullptr;                     // 标签1
        QComboBox* device_box = nullptr;                    // 组合框1 (item data: source index)
        QPushButton* refresh_button = nullptr;              // 按钮1 "刷新"
        QLabel* colour_mode_label = nullptr;                // 标签2
        QComboBox* colour_mode_box = nullptr;               // 组合框2 (item data: PixelType)
        QLabel* resolution_label = nullptr;                 // 标签3
        QLineEdit* resolution_edit = nullptr;               // 编辑框1
        QLabel* dpi_label = nullptr;                        // 标签4
        QCheckBox* overlay_check = nullptr;                 // 选择框4
        QLabel* transparent_colour_label = nullptr;         // 标签12
        ColourPicker* transparent_colour_picker = nullptr;  // 颜色选择器1
        QLabel* background_label = nullptr;                 // 标签7
        QLineEdit* background_edit = nullptr;               // 编辑框3, the background picture's path
        QPushButton* choose_background_button = nullptr;    // 按钮2
        QPushButton* clear_background_button = nullptr;     // 按钮3

        // "保存设置": the folder, format and quality, and the two save buttons.
        QGroupBox* save_group = nullptr;                   // 分组框2
        QLabel* save_folder_label = nullptr;               // 标签5
        QLineEdit* save_folder_edit = nullptr;             // 编辑框2
        QPushButton* choose_save_folder_button = nullptr;  // 按钮5 "..."
        QLabel* format_label = nullptr;                    // 标签6
        QComboBox* format_box = nullptr;                   // 组合框3 (item data: SaveFormat)
        QLabel* quality_label = nullptr;                   // 标签8
        QSlider* quality_slider = nullptr;                 // 滑块条1, 1..10
        QLabel* quality_value_label = nullptr;             // 标签9, the slider's value
        QPushButton* manual_save_button = nullptr;         // 按钮6 "手动保存"
        QPushButton* save_and_open_button = nullptr;       // 按钮7 "保存并打开目录"

        // The history of saved files and the thumbnail of the last picture.
        QTreeWidget* history_list = nullptr;  // 超级列表框1
        PictureBox* thumbnail_box = nullptr;  // 图片框2

        // The preview: its frame, the rulers (drawn on a canvas, shown as a picture), the
        // preview canvas itself, its scroll bars and the block in their corner.
        QLabel* preview_frame = nullptr;        // 图片框1
        Canvas* top_ruler_canvas = nullptr;     // 画板x
        PictureBox* top_ruler_box = nullptr;    // 图片框x
        Canvas* left_ruler_canvas = nullptr;    // 画板y
        PictureBox* left_ruler_box = nullptr;   // 图片框y
        Canvas* preview_canvas = nullptr;       // 画板1
        QScrollBar* preview_hscroll = nullptr;  // 横向滚动条1
        QScrollBar* preview_vscroll = nullptr;  // 纵向滚动条1
        QLabel* scroll_corner = nullptr;        // 遮挡1

        // The processing panel: "正在处理图片", the percentage and the animation.
        QLabel* processing_panel = nullptr;          // 图片框3
        QLabel* processing_caption = nullptr;        // 标签10
        QLabel* processing_percent = nullptr;        // 标签11
        QLabel* processing_animation_box = nullptr;  // 图片框4
        QMovie* processing_movie = nullptr;

        // The menus, and the split menu of the toolbar's 分割保存 in menu order.
        QMenu* main_menu = nullptr;           // 菜单
        QAction* detect_action = nullptr;     // 检测
        QAction* debug_action = nullptr;      // 调试 (checkable)
        QAction* close_action = nullptr;      // 关闭
        QMenu* options_menu = nullptr;        // 选项
        QAction* tolerance_action = nullptr;  // 色差值
        QMenu* split_menu = nullptr;          // 分割菜单
        std::array<QAction*, 6> split_actions{};
    };

    // The controls, for the tests and for helpers that take the window instead of the values
    // they need. The handlers use them directly.
    Controls& controls() { return controls_; }
    const Controls& controls() const { return controls_; }

    // The scan job under way and the page it kept, with the device's requests and events.
    ScanSession& scan_session() { return scan_session_; }

    // Client area size (the window's inside, below the menu bar).
    int client_width() const;
    int client_height() const;

    // ---- Start-up and shutdown (app/startup.cpp) ----
    void on_main_window_created();
    void on_close_item();

    // ---- Layout, rulers, scrolling (app/main_window.cpp) ----
    void on_main_window_resized();
    void draw_rulers(int spacing);
    void update_preview_scroll_ranges();
    void on_preview_hscroll();
    void on_preview_vscroll();

    // ---- Settings (app/settings.cpp) ----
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

    // ---- Debug log (app/debug_log.cpp) ----
    void on_debug_item();
    // False when the line was not written (调试 unchecked, no log file).
    bool write_debug_line(const QString& message);

    // ---- Desktop shortcut (app/shortcut.cpp) ----
    void offer_desktop_shortcut();

    // ---- Device list (app/device_list.cpp) ----
    void on_refresh_devices();
    void refresh_device_list();
    void on_device_changed();

    // ---- Toolbar and acquisition (app/toolbar.cpp) ----
    void on_main_toolbar_click(MainToolbarButton button);
    void on_main_toolbar_dropdown(MainToolbarButton button);
    void start_acquisition();
    // The device prepared from the source, resolution and colour-mode controls, and one
    // acquisition started; the preview is left as it is.
    void acquire_from_controls();
    void start_copy();
    void start_id_copy();
    void on_acquisition_failed(const QString& reason);
    // A page came but does not decode: its job fails like a failed acquisition.
    void on_page_unreadable();
    // Abandons the job under way: its late page is dropped, its flags are cleared, and every
    // routine waiting for it stops waiting.
    void abandon_job();

    // ---- Continuous and two-sided scanning (app/continuous.cpp) ----
    void run_continuous_scan(bool two_sided);
    void scan_two_sides_merged();
    // The whitening of a two-sided pass's second side, with its progress panel.
    void whiten_second_side(QImage& side);

    // ---- Page arrival (app/page_arrival.cpp) ----
    // A page from the device, for what the job says now; the size announced with it is not used.
    void on_picture_arrived(const PictureBytes& page, int width, int height);
    void on_page_arrived(const PictureBytes& page, PagePurpose purpose);
    void on_page_arrived(const QImage& page, PagePurpose purpose);
    void draw_background();
    void print_picture(const QImage& picture);

    // ---- Recolouring with its progress panel (app/recolour.cpp) ----
    PictureBytes recolour_picture(const PictureBytes& picture, Colour colour, RecolourTarget target);
    // The same for a picture, returned as a new picture of Format_RGB32.
    QImage recolour_picture(const QImage& picture, Colour colour, RecolourTarget target);
    // The pass's progress as it is shown, column by column, and the panel hidden at its end.
    void show_recolour_rounds(int width);

    // ---- Saving (app/saving.cpp) ----
    void manual_save();
    void on_save_and_open_folder();
    void save_picture_bytes(const PictureBytes& picture);
    // The same for a picture, with the save controls as `settings` say.
    void save_picture(const QImage& picture, const SaveSettings& settings);
    // What the save controls say now.
    SaveSettings save_settings() const;
    void save_after_scan();

    // ---- History (app/history.cpp) ----
    void add_history_row(const QString& path);
    void on_history_double_click();

    // ---- Device check (app/device_check_handler.cpp) ----
    void on_detect_item();
    void run_device_check();

    // ---- Split menu and the editor (app/split_menu.cpp) ----
    void on_split_item(int mode);
    int checked_split_mode() const;
    // Opens the picture editor modally; returns when it has closed.
    void open_editor_window();
    // What an opening of the editor is given now: the checked split, the save controls and
    // the saving of a part.
    EditorOpening editor_opening();
    // What the editor keeps from one opening to the next.
    EditorMemory& editor_memory() { return editor_memory_; }

protected:
    // closeEvent is in app/startup.cpp, the other two in app/main_window.cpp.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls made and placed, and their signals connected (app/main_window.cpp).
    void build_controls();
    void connect_handlers();
    Controls controls_;
    EditorMemory editor_memory_;
    ScanSession scan_session_;
    bool created_ = false;
    // The recolouring's output, kept for the next page of the same size (see recolour_bmp24).
    PictureBytes recolour_output_;
};

}  // namespace varudo
