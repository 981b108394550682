// Automatic correction of the editor's parts: the current one or all of them.
#include "app/main_window.h"
#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "tools/editor_window.h"

#include <QAction>

namespace varudo {

void EditorWindow::on_correct_single_item() {
    correct_single_item->setChecked(true);
    correct_all_item->setChecked(false);
    correct_parts();
}

void EditorWindow::on_correct_all_item() {
    correct_all_item->setChecked(true);
    correct_single_item->setChecked(false);
    correct_parts();
}

void EditorWindow::correct_parts() {
    // Without the correction nothing is straightened, and a part would only lose its drawn
    // turn: every part stays as it is, and the debug log says why, once.
    const QString missing = PictureObject::straighten_missing();
    if (!missing.isEmpty()) {
        if (!state.correction_missing_logged)
            state.correction_missing_logged = main.write_debug_line(QStringLiteral("   自动矫正不可用：") + missing);
        return;
    }
    PictureObject object(platform.program_folder, platform.clock);
    if (correct_single_item->isChecked()) {
        const int t = current_tab();
        if (t > 0) correct_part(object, t);
    } else {
        // Events run between two parts; a list that shrank meanwhile ends the loop at its end.
        const int n = part_count();
        for (int k = 1; k <= n && k <= part_count(); ++k) correct_part(object, k);
    }
    object.destroy();
}

void EditorWindow::correct_part(PictureObject& object, int k) {
    if (k < 1 || k > part_count() || k > int(state.part_records.size())) return;
    const ComponentRef ref = state.part_canvases[size_t(k - 1)];
    PartRecord& record = state.part_records[size_t(k - 1)];
    // The correction starts from the stored picture, so a drawn rotation is dropped. A part
    // whose picture does not load, or that comes back as no picture, is kept as it is.
    if (!object.load_bytes(record.picture)) return;
    object.straighten();
    const PictureBytes straightened = object.save_bytes();
    const int w = object.get_width();
    const int h = object.get_height();
    if (straightened.isEmpty() || w < 1 || h < 1) return;
    record.picture = straightened;
    record.angle = 0;
    Canvas* canvas = copies->canvas(ref);
    if (!canvas) return;
    canvas->resize(w, h);
    canvas->clear();
    platform.clock->process_events();
    canvas = copies->canvas(ref);
    if (!canvas) return;
    canvas->draw_picture(load_picture(straightened), 0, 0, w, h);
}

}  // namespace varudo
