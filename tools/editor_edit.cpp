// The edit toolbar of the picture editor: crop, quarter turns, a typed angle, the drag
// rotation's arming and the automatic correction; and the turn of a part.
#include <QCursor>
#include <QMenu>

#include "picture/picture_object.h"
#include "platform/bitmap.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tools/bmp_rotation.h"
#include "tools/editor_window.h"
#include "tools/part_rotation.h"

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
        if (platform.dialogs->input_real(QStringLiteral("请输入需要调整角度"), QStringLiteral("自由旋转"),
                                         QStringLiteral("1"), typed)) {
            // The typed angle turns clockwise: 360 - v counterclockwise.
            rotate_part(float(360.0 - double(typed)));
        }
        layout_editor_tab();
        break;
    }
    case edit_button_drag:
        state.rotation_armed = true;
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
    if (index == edit_button_correct) correct_menu->popup(QCursor::pos());
}

std::uint8_t EditorWindow::fill_byte() const {
    return state.rotation_fill.isEmpty() ? 0xFF : std::uint8_t(state.rotation_fill[0]);
}

void EditorWindow::rotate_part(float delta) {
    const int k = current_tab();
    if (k < 1 || k > part_count() || k > int(state.part_records.size())) return;
    const ComponentRef ref = state.part_canvases[size_t(k - 1)];
    Canvas* canvas = copies->canvas(ref);
    if (!canvas) return;
    PartRecord& record = state.part_records[size_t(k - 1)];
    const float before = record.angle;
    const PartTurn turn = next_part_turn(record.angle, delta);
    record.angle = turn.angle;

    if (turn.quarter_turn) {
        // The stored picture itself turns; a picture the bitmap cannot take leaves the part as
        // it was, angle included.
        BitmapObject source;
        std::unique_ptr<BitmapObject> turned;
        if (source.load(record.picture)) turned = source.rotated(turn.angle, kWhite);
        if (!turned || turned->empty()) {
            record.angle = before;
            return;
        }
        canvas->resize(turned->width(), turned->height());
        canvas->clear();
        record.picture = turned->to_bytes();
        canvas->draw_picture(load_picture(record.picture), 0, 0, canvas->width(), canvas->height());
        record.angle = 0;
        return;
    }

    // The canvas shows the stored picture turned by the whole sum; the stored picture stays.
    // A picture not in the 24-bit form, or one the picture object cannot take, leaves the
    // part as it was.
    const PictureBytes turned = rotate_bmp(record.picture, turn.angle, fill_byte());
    PictureObject object(platform.program_folder, platform.clock);
    if (turned.isEmpty() || !object.load_bytes(turned)) {
        record.angle = before;
        return;
    }
    const int w = object.get_width();
    const int h = object.get_height();
    canvas->resize(w, h);
    canvas->clear();
    platform.clock->process_events();
    // Clicks that arrive meanwhile wait until this turn is drawn; only repaints, tab changes and
    // resizes run here. The canvas is still looked up again, as it would be after any wait.
    canvas = copies->canvas(ref);
    if (!canvas) return;
    canvas->draw_picture(load_picture(object.save_bytes()), 0, 0, w, h);
}

}  // namespace varudo
