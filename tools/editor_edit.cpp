// The edit toolbar of the picture editor: crop, quarter turns, a typed angle, the drag
// rotation's arming and the automatic correction.
#include <QCursor>
#include <QMenu>

#include "platform/canvas.h"
#include "tools/editor_window.h"

namespace varudo {

void EditorWindow::on_edit_toolbar_click(int index) {
    // Every button ends a drag rotation, armed or under way, on every tab.
    end_drag_rotation();
    const int k = current_tab();
    if (index == edit_button_crop) {
        // The crop of the current part (or, in manual-crop mode, of the main picture) goes here.
        return;
    }
    if (k == 0) return;
    (void)k;
}

void EditorWindow::on_edit_toolbar_dropdown(int index) {
    if (index == edit_button_correct) correct_menu->popup(QCursor::pos());
}

void EditorWindow::rotate_part(float) {}
void EditorWindow::on_correct_single_item() {}
void EditorWindow::on_correct_all_item() {}
void EditorWindow::correct_parts() {}
void EditorWindow::correct_part(int) {}
void EditorWindow::on_rotation_mouse_down(int, int) {}
void EditorWindow::on_rotation_mouse_move(int, int) {}
void EditorWindow::on_rotation_mouse_up(int, int) {}

}  // namespace varudo
