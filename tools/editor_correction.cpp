// Automatic correction of the editor's parts: the current one or all of them.
#include "picture/picture_object.h"
#include "platform/canvas_copies.h"
#include "tools/editor_window.h"

#include <QAction>

namespace varudo {

void EditorWindow::on_correct_single_item() {
    controls_.correct_single_item->setChecked(true);
    controls_.correct_all_item->setChecked(false);
    correct_parts();
}

void EditorWindow::on_correct_all_item() {
    controls_.correct_all_item->setChecked(true);
    controls_.correct_single_item->setChecked(false);
    correct_parts();
}

void EditorWindow::correct_parts() {
    // Without the correction nothing is straightened, and a part would only lose its drawn
    // turn: every part stays as it is, and the debug log says why, once.
    const QString missing = PictureObject::straighten_missing();
    if (!missing.isEmpty()) {
        if (!memory_.correction_missing_logged && opening_.write_debug_line)
            memory_.correction_missing_logged =
                opening_.write_debug_line(QStringLiteral("   自动矫正不可用：") + missing);
        return;
    }
    PictureObject object(platform_.program_folder, platform_.clock);
    if (controls_.correct_single_item->isChecked()) {
        const int t = current_tab();
        if (t > 0) correct_part(object, t);
    } else {
        // Events run between two parts, but a split that would change the list waits for the
        // end of the correction.
        for (int k = 1; k <= part_count(); ++k) correct_part(object, k);
    }
    object.destroy();
}

void EditorWindow::correct_part(PictureObject& object, int k) {
    // The correction starts from the stored picture, so a drawn rotation is dropped. A part
    // whose picture does not load, or that comes back as no picture, is kept as it is.
    if (!part_canvas(k) || !memory_.part_records.straighten(k, object)) return;
    redraw_part(k, true);
}

}  // namespace varudo
