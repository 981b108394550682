// Cropping in the picture editor: the crop window over the current part or, in manual-crop
// mode, over the main picture, and the parts that manual cropping adds.
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/dialogs.h"
#include "platform/tab_control.h"
#include "platform/windows.h"
#include "tools/crop_window.h"
#include "tools/editor_window.h"

namespace varudo {

void EditorWindow::crop_current_tab() {
    const int k = current_tab();
    // What the tab shows: the main picture, or the part already turned by its angle. A copy,
    // since the parts change while the window asks.
    const QImage picture = memory_.part_records.shown(k);
    const bool manual = memory_.manual_crop_mode;
    auto ask = [&] {
        // In manual-crop mode each "裁减" adds the framed rectangle as a new part and the
        // window stays open; the part the last one added stays as it was made.
        CropWindow window(
            picture, *memory_.crop_picture, manual,
            [this, manual, &picture](const CropResult& frame) {
                if (manual) add_crop_part(picture, frame);
            },
            this);
        platform_.windows->run_modal(window);
        return window.confirmed();
    };
    if (k == 0) {
        // On the main picture only in manual-crop mode; nothing follows the window's closing.
        if (manual && main_picture_canvas()) ask();
        return;
    }
    Canvas* part = part_canvas(k);
    if (!part) return;
    part->set_pointer(Pointer::arrow);
    const std::optional<CropResult> frame = ask();
    if (!frame) return;
    // In manual-crop mode the part the last "裁减" added stays as it was made, and that
    // "裁减" has already said so if its part was too large.
    if (!manual) {
        if (memory_.part_records.crop(k, picture, *frame)) {
            redraw_part(k, false);
        } else {
            refuse_crop();
        }
    }
    layout_editor_tab();
}

void EditorWindow::refuse_crop() {
    // The frame reaches so far beyond the picture that the part would be larger than any
    // picture the program holds; a part cut smaller than the frame would silently lose what
    // was framed, so none is made and the parts stay as they were.
    platform_.dialogs->message(QStringLiteral("裁减区域太大，请重新框选"), Buttons::ok, Icon::error);
}

void EditorWindow::add_crop_part(const QImage& picture, const CropResult& frame) {
    const int k = memory_.part_records.add(picture, frame);
    if (k == 0) {
        refuse_crop();
        return;
    }
    add_part_canvas(k);
    layout_editor_tab();
}

}  // namespace varudo
