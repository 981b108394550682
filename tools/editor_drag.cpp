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
    Canvas* canvas = copies->canvas(copies->raised_by());
    if (!state.rotation_armed || !canvas) return;
    state.rotation_dragging = true;
    state.rotation_pivot_x = x;
    state.rotation_pivot_y = y;
    for (LineControl* line : {line1, line2}) {
        line->move_onto(canvas);
        line->set_left(x);
        line->set_top(y);
    }
    canvas->capture_mouse();
}

void EditorWindow::on_rotation_mouse_move(int x, int y) {
    if (!state.rotation_dragging || x >= kFarPosition || y >= kFarPosition) return;
    const int dx = x - state.rotation_pivot_x;
    const int dy = y - state.rotation_pivot_y;
    for (LineControl* line : {line1, line2}) {
        line->set_left(std::min(x, state.rotation_pivot_x));
        line->set_top(std::min(y, state.rotation_pivot_y));
        line->set_line_width(std::abs(dx));
        line->set_line_height(std::abs(dy));
    }
    const bool rising = drag_band(dx, dy) == DragBand::rising;
    line1->set_shown(rising);
    line2->set_shown(!rising);
    // Straight above or below: a line 1 pixel wide; level with the pivot: 1 pixel high.
    if (dx == 0) {
        line1->set_line_width(1);
        line2->set_line_width(1);
    } else if (dy == 0) {
        line1->set_line_height(1);
        line2->set_line_height(1);
    }

    const float shown = shown_drag_angle(dx, dy);
    if (shown != state.rotation_shown_angle) {
        state.rotation_shown_angle = shown;
        status1->set_part_text(1, QStringLiteral("当前角度   ") + QString::number(double(shown), 'g', 7));
        platform.clock->process_events();
    }
}

void EditorWindow::on_rotation_mouse_up(int x, int y) {
    if (!state.rotation_dragging) return;
    state.rotation_dragging = false;
    line1->set_shown(false);
    line2->set_shown(false);
    state.rotation_armed = false;
    release_mouse_capture();
    if (x == state.rotation_pivot_x && y == state.rotation_pivot_y) {
        if (Canvas* canvas = part_canvas(current_tab())) canvas->set_pointer(Pointer::arrow);
        status1->set_part_text(1, QStringLiteral("旋转角度错误，点击鼠标左键不放，调整好角度后松开按键"));
        return;
    }
    rotate_part(release_drag_angle(x - state.rotation_pivot_x, y - state.rotation_pivot_y));
    platform.clock->process_events();
    layout_editor_tab();
    if (Canvas* canvas = part_canvas(current_tab())) canvas->set_pointer(Pointer::arrow);
    status1->set_part_text(1, QString());
}

}  // namespace varudo
