// Cropping in the picture editor: the crop window over the current part or, in manual-crop
// mode, over the main picture, and the parts that manual cropping adds.
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/dialogs.h"
#include "platform/tab_control.h"
#include "platform/windows.h"
#include "tools/crop_part.h"
#include "tools/crop_window.h"
#include "tools/editor_window.h"

namespace varudo {

void EditorWindow::crop_current_tab() {
    const int k = current_tab();
    auto open_crop_window = [this] {
        CropWindow window(
            state, [this] { add_crop_part(); }, this);
        platform.windows->run_modal(window);
    };
    if (k == 0) {
        // On the main picture only in manual-crop mode; each "裁减" there adds a part, and
        // nothing follows the window's closing.
        Canvas* main_picture = main_picture_canvas();
        if (!state.manual_crop_mode || !main_picture) return;
        state.crop_source = main_picture->snapshot();
        open_crop_window();
        return;
    }
    Canvas* part = part_canvas(k);
    if (!part) return;
    part->set_pointer(Pointer::arrow);
    // The part as shown, already turned by its angle.
    state.crop_source = part->snapshot();
    state.crop_confirmed = false;
    open_crop_window();
    if (!state.crop_confirmed) return;

    // The crop goes to the part shown now: part k, or in manual-crop mode the part the last
    // "裁减" added, which the same frame gives again unchanged.
    const int target = current_tab();
    if (Canvas* canvas = part_canvas(target); canvas && size_t(target) <= state.part_records.size()) {
        if (draw_crop(*canvas, state.crop_source, state.crop_top_left, state.crop_bottom_right, state.crop_scale)) {
            PartRecord& record = state.part_records[size_t(target - 1)];
            record.picture = canvas->snapshot();
            // The new picture already shows the turn.
            record.angle = 0.0f;
        } else if (!state.manual_crop_mode) {
            // In manual-crop mode the last "裁减" has already said so.
            refuse_crop();
        }
    }
    layout_editor_tab();
}

void EditorWindow::refuse_crop() {
    // The frame reaches so far beyond the picture that the part would be larger than any
    // picture the program holds; a part cut smaller than the frame would silently lose what
    // was framed, so none is made and the parts stay as they were.
    platform.dialogs->message(QStringLiteral("裁减区域太大，请重新框选"), Buttons::ok, Icon::error);
}

void EditorWindow::add_crop_part() {
    const ComponentRef ref = copy_template();
    Canvas* canvas = copies->canvas(ref);
    if (!draw_crop(*canvas, state.crop_source, state.crop_top_left, state.crop_bottom_right, state.crop_scale)) {
        copies->destroy(ref);
        refuse_crop();
        return;
    }
    state.part_records.push_back(PartRecord{canvas->snapshot(), 0.0f});
    canvas->show();
    state.part_canvases.push_back(ref);
    const int tab = tabs1->add_tab(QStringLiteral("图片%1").arg(tabs1->tab_count()));
    select_tab(tab);
}

}  // namespace varudo
