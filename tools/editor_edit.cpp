// The edit toolbar of the picture editor: crop, quarter turns, a typed angle, the drag
// rotation's arming and the automatic correction; and the turn of a part.
#include <QCursor>
#include <QMenu>

#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/dialogs.h"
#include "tools/editor_window.h"

namespace varudo {

void EditorWindow::on_edit_toolbar_click(int index) {
    // Every button ends a drag rotation, armed or under way, on every tab.
    end_drag_rotation();
    const int k = current_tab();
    if (k == 0) {
        // On the main picture only the crop has a job, and only in manual-crop mode: the crop
        // window then adds each chosen rectangle as a new part.
        if (index == edit_button_crop) crop_current_tab();
        return;
    }
    Canvas* canvas = part_canvas(k);
    if (canvas) canvas->set_pointer(Pointer::arrow);
    switch (index) {
    // A positive turn goes counterclockwise on screen: a quarter turn clockwise is 270.
    case edit_button_clockwise:
        rotate_part(270);
        layout_editor_tab();
        break;
    case edit_button_counterclockwise:
        rotate_part(90);
        layout_editor_tab();
        break;
    case edit_button_free_angle: {
        float typed = 0;
        if (platform_.dialogs->input_real(QStringLiteral("请输入需要调整角度"), QStringLiteral("自由旋转"),
                                          QStringLiteral("1"), typed)) {
            // The typed angle turns clockwise: 360 - v counterclockwise.
            rotate_part(float(360.0 - double(typed)));
        }
        layout_editor_tab();
        break;
    }
    case edit_button_drag:
        rotation_armed_ = true;
        if (canvas) canvas->set_pointer(Pointer::rotate_armed);
        break;
    case edit_button_correct:
        correct_parts();
        layout_editor_tab();
        break;
    case edit_button_crop: crop_current_tab(); break;
    default: break;  // the separator
    }
}

void EditorWindow::on_edit_toolbar_dropdown(int index) {
    if (index == edit_button_correct) controls_.correct_menu->popup(QCursor::pos());
}

void EditorWindow::rotate_part(float delta) {
    const int k = current_tab();
    if (!part_canvas(k) || !memory_.part_records.turn(k, delta)) return;
    // A quarter turn has turned the stored picture; a turn at an angle is drawn from it, after
    // the window has repainted with the part cleared.
    redraw_part(k, memory_.part_records.part(k).angle != 0.0f);
}

}  // namespace varudo
