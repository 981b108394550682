// The drag rotation: press on a part to set the pivot, drag a guide line with the angle in
// the status bar, release to turn the part by the dragged direction.
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "platform/line_control.h"
#include "platform/status_bar.h"
#include "tools/drag_angle.h"
#include "tools/editor_window.h"

#include <cstdlib>

namespace varudo {

namespace {
// Windows of the design report positions left of or above a captured canvas as large
// unsigned numbers; such moves are passed over.
constexpr int kFarPosition = 65000;
}  // namespace

void EditorWindow::on_rotation_mouse_down(int x, int y) {
    Canvas* canvas = controls_.copies->canvas(controls_.copies->raised_by());
    if (!rotation_armed_ || !canvas) return;
    rotation_dragging_ = true;
    rotation_pivot_x_ = x;
    rotation_pivot_y_ = y;
    for (LineControl* line : {controls_.line1, controls_.line2}) {
        line->move_onto(canvas);
        line->set_left(x);
        line->set_top(y);
    }
    canvas->capture_mouse();
}

void EditorWindow::on_rotation_mouse_move(int x, int y) {
    if (!rotation_dragging_ || x >= kFarPosition || y >= kFarPosition) return;
    const int dx = x - rotation_pivot_x_;
    const int dy = y - rotation_pivot_y_;
    for (LineControl* line : {controls_.line1, controls_.line2}) {
        line->set_left(std::min(x, rotation_pivot_x_));
        line->set_top(std::min(y, rotation_pivot_y_));
        line->set_line_width(std::abs(dx));
        line->set_line_height(std::abs(dy));
    }
    const bool rising = drag_band(dx, dy) == DragBand::rising;
    controls_.line1->set_shown(rising);
    controls_.line2->set_shown(!rising);
    // Straight above or below: a line 1 pixel wide; level with the pivot: 1 pixel high.
    if (dx == 0) {
        controls_.line1->set_line_width(1);
        controls_.line2->set_line_width(1);
    } else if (dy == 0) {
        controls_.line1->set_line_height(1);
        controls_.line2->set_line_height(1);
    }

    const float shown = shown_drag_angle(dx, dy);
    if (shown != memory_.rotation_shown_angle) {
        memory_.rotation_shown_angle = shown;
        controls_.status1->set_part_text(1, QStringLiteral("当前角度   ") + QString::number(double(shown), 'g', 7));
        platform_.clock->process_events();
    }
}

void EditorWindow::on_rotation_mouse_up(int x, int y) {
    if (!rotation_dragging_) return;
    rotation_dragging_ = false;
    controls_.line1->set_shown(false);
    controls_.line2->set_shown(false);
    rotation_armed_ = false;
    release_mouse_capture();
    if (x == rotation_pivot_x_ && y == rotation_pivot_y_) {
        if (Canvas* canvas = part_canvas(current_tab())) canvas->set_pointer(Pointer::arrow);
        controls_.status1->set_part_text(1, QStringLiteral("旋转角度错误，点击鼠标左键不放，调整好角度后松开按键"));
        return;
    }
    rotate_part(release_drag_angle(x - rotation_pivot_x_, y - rotation_pivot_y_));
    platform_.clock->process_events();
    layout_editor_tab();
    if (Canvas* canvas = part_canvas(current_tab())) canvas->set_pointer(Pointer::arrow);
    controls_.status1->set_part_text(1, QString());
}

}  // namespace varudo
