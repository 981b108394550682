#pragma once
// The picture editor "分割图片": the main preview on tab 0 "主图" and one part of it on each
// further tab; parts are split, turned, straightened and saved here. Made anew at every
// opening and shown modally over its opener; what outlives an opening (the part records, the
// manual-crop mode, the drag's shown angle) is the opener's EditorMemory, handed in. Each tab's
// canvas shows what the part records say it shows (PartList::shown). Controls carry their
// design names as object names.
#include <QDialog>
#include <array>

#include "platform/canvas_copies.h"
#include "platform/platform.h"
#include "tools/editor_opening.h"
#include "tools/handler_queue.h"
#include "tools/split_geometry.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolBar;

namespace varudo {

class Canvas;
class CanvasCopies;
class LineControl;
class PictureObject;
class StatusBar;
class TabControl;

// Buttons of the split and save toolbar, by the index its click reports (the separator counts).
enum SplitButton : int {
    split_button_manual = 0,
    split_button_halves = 1,
    split_button_quarters = 2,
    split_button_sixths = 3,
    split_button_ninths = 4,
    split_button_save_current = 6,
    split_button_save_all = 7,
};

// Buttons of the edit toolbar, by the index its click reports (the separator counts).
enum EditButton : int {
    edit_button_crop = 0,
    edit_button_clockwise = 2,
    edit_button_counterclockwise = 3,
    edit_button_free_angle = 4,
    edit_button_drag = 5,
    edit_button_correct = 6,
};

class EditorWindow : public QDialog {
    Q_OBJECT
public:
    // `preview` is the opener's preview, which the parts are cut from as it is drawn at each
    // split; `memory` outlives the editor.
    EditorWindow(const Platform& platform, EditorOpening opening, EditorMemory& memory, const Canvas& preview,
                 QWidget* parent = nullptr);
    ~EditorWindow() override;

    // The window's controls, for the tests; object names in brackets.
    struct Controls {
        QToolBar* toolbar1 = nullptr;                 // 工具条1, split and save
        std::array<QAction*, 8> split_buttons{};      // by index, the separator included
        QToolBar* toolbar2 = nullptr;                 // 工具条2, crop, rotation, correction
        std::array<QAction*, 7> edit_buttons{};       // by index, the separator included
        TabControl* tabs1 = nullptr;                  // 高级选择夹1
        Canvas* canvas1 = nullptr;                    // 画板1, the template of every part canvas
        QScrollBar* vscroll1 = nullptr;               // 纵向滚动条1
        QScrollBar* hscroll1 = nullptr;               // 横向滚动条1
        QLabel* cover = nullptr;                      // 遮挡
        StatusBar* status1 = nullptr;                 // 状态条1
        LineControl* line1 = nullptr;                 // 线1, rising
        LineControl* line2 = nullptr;                 // 线2, falling
        QPushButton* button1 = nullptr;               // 按钮1
        QMenu* halves_menu = nullptr;                 // 二等份菜单
        QAction* halves_stacked_item = nullptr;       // 横向分割
        QAction* halves_side_by_side_item = nullptr;  // 竖向分割
        QMenu* correct_menu = nullptr;                // 矫正菜单
        QAction* correct_single_item = nullptr;       // 单张
        QAction* correct_all_item = nullptr;          // 全部
        CanvasCopies* copies = nullptr;               // the run-time copies of 画板1
    };
    const Controls& controls() const { return controls_; }

    // The parts, as the tabs show them.
    const PartList& part_records() const { return memory_.part_records; }
    // The drag rotation: armed by its button, dragging between press and release.
    bool rotation_armed() const { return rotation_armed_; }
    bool rotation_dragging() const { return rotation_dragging_; }

    int client_width() const { return width(); }
    int client_height() const { return height(); }

    // Canvas of part k (from 1), of the main picture, of the current tab; null when none.
    Canvas* part_canvas(int k) const;
    Canvas* main_picture_canvas() const;
    Canvas* shown_canvas() const;
    int current_tab() const;
    int part_count() const { return int(part_canvases_.size()); }

    // ---- Opening, part list, layout ----
    void on_editor_created();
    void clear_parts();
    void setup_manual_crop();
    void layout_editor_tab();
    void on_editor_resized();
    void on_editor_hscroll();
    void on_editor_vscroll();
    void on_part_tab_changed();
    void on_editor_destroying();
    void on_editor_button_click();
    // The view area in window coordinates: from the top of the shown canvas to the scroll bars.
    QRect view_area() const;
    // Makes tab `index` current and lays it out, whether or not the tab strip raised its event.
    void select_tab(int index);

    // ---- Splits ----
    // The whole preview onto a new main-picture canvas, then one new canvas and tab per part;
    // the last part's tab is left current.
    void split_into(SplitKind kind);
    // The parts replaced by a new split, and tab 0 made current.
    void split_afresh(SplitKind kind);
    void split_halves_stacked();
    void split_halves_side_by_side();
    void split_quarters();
    void split_sixths();
    void split_ninths();

    // ---- Split and save toolbar ----
    void on_split_toolbar_click(int index);
    void on_split_toolbar_dropdown(int index);
    void on_halves_stacked_item();
    void on_halves_side_by_side_item();

    // ---- Edit toolbar, rotation, correction ----
    void on_edit_toolbar_click(int index);
    void on_edit_toolbar_dropdown(int index);
    void rotate_part(float delta);
    void on_correct_single_item();
    void on_correct_all_item();
    void correct_parts();

    // ---- Crop ----
    // "裁剪": the crop window over the current part, which then shows the chosen rectangle;
    // in manual-crop mode also over the main picture on tab 0, adding a part at every "裁减".
    void crop_current_tab();
    // A new part from the frame of `picture` that the crop window confirmed: canvas, record and
    // tab, made current.
    void add_crop_part(const QImage& picture, const CropResult& frame);

    // ---- Drag rotation ----
    void on_rotation_mouse_down(int x, int y);
    void on_rotation_mouse_move(int x, int y);
    void on_rotation_mouse_up(int x, int y);
    // Disarms and ends any drag: lines hidden, mouse capture released.
    void end_drag_rotation();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_controls();
    void connect_handlers();
    // A new copy of the template 画板1 (hidden, at the template's place), shown only inside
    // the view area.
    ComponentRef copy_template();
    // A new part canvas showing part k, visible, listed, with its tab made current.
    void add_part_canvas(int k);
    // The canvas of part k shows the part afresh. With `repaint_cleared`, the canvas is first
    // cleared at its new size and the pending events run once, so that the window repaints
    // with it cleared. The part and its canvas are still there afterwards: only the editor's
    // closed handlers take parts away, this runs inside one of them (a turn or a correction,
    // even one clicked during the waits of 保存所有图片), so they wait until it has finished;
    // and the editor itself is deleted only once its modal run has returned.
    void redraw_part(int k, bool repaint_cleared);
    void correct_part(PictureObject& object, int k);
    // The message for a frame whose part would be too large to hold; nothing is cropped.
    void refuse_crop();
    // Part k handed to the opener's saving.
    void save_part(int k);

    const Platform& platform_;
    const EditorOpening opening_;
    EditorMemory& memory_;
    const Canvas& preview_;
    Controls controls_;
    // The canvas of tab 0 and of each part tab, by tab.
    ComponentRef editor_main_canvas_;
    std::vector<ComponentRef> part_canvases_;
    bool rotation_armed_ = false;
    bool rotation_dragging_ = false;
    std::int32_t rotation_pivot_x_ = 0;
    std::int32_t rotation_pivot_y_ = 0;
    bool created_ = false;
    // The clicks on toolbars, menus and canvases, handled one at a time.
    HandlerQueue input_;
};

}  // namespace varudo
