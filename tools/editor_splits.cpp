// The equal splits of the main preview and the split and save toolbar of the picture editor.
#include <QAction>
#include <QCursor>
#include <QMenu>

#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/tab_control.h"
#include "tools/editor_window.h"
#include "tools/split_geometry.h"

namespace varudo {

void EditorWindow::split_into(SplitKind kind) {
    // The preview as it is drawn (overlaid pages and background included); the whole of it is
    // hidden until tab 0 shows it.
    memory_.part_records.split(preview_.image(), kind);
    editor_main_canvas_ = copy_template();
    main_picture_canvas()->show_picture(memory_.part_records.shown(0));
    for (int k = 1; k <= memory_.part_records.count(); ++k) add_part_canvas(k);
}

void EditorWindow::split_halves_stacked() { split_into(SplitKind::halves_stacked); }
void EditorWindow::split_halves_side_by_side() { split_into(SplitKind::halves_side_by_side); }
void EditorWindow::split_quarters() { split_into(SplitKind::quarters); }
void EditorWindow::split_sixths() { split_into(SplitKind::sixths); }
void EditorWindow::split_ninths() { split_into(SplitKind::ninths); }

void EditorWindow::on_split_toolbar_click(int index) {
    switch (index) {
    case split_button_halves:
        split_afresh(controls_.halves_stacked_item->isChecked() ? SplitKind::halves_stacked
                                                                : SplitKind::halves_side_by_side);
        break;
    case split_button_quarters: split_afresh(SplitKind::quarters); break;
    case split_button_sixths: split_afresh(SplitKind::sixths); break;
    case split_button_ninths: split_afresh(SplitKind::ninths); break;
    case split_button_save_current: {
        const int t = current_tab();
        if (t == 0) return;
        save_part(t);
        break;
    }
    case split_button_save_all: {
        // Every save is followed by a second, so that the parts get different time-stamp names.
        // The user may split afresh during a wait: the loop then goes on with the parts as they
        // are now, and stops at the end of that list.
        const int n = part_count();
        for (int k = 1; k <= n && k <= part_count(); ++k) {
            save_part(k);
            platform_.clock->wait(1000);
        }
        platform_.dialogs->message(QStringLiteral("图片保存成功"), Buttons::ok, Icon::information);
        break;
    }
    default: break;  // 手动分割 has no job
    }
}

void EditorWindow::save_part(int k) {
    // What the tab shows, turned as it is drawn.
    if (opening_.save_picture && k >= 1 && k <= memory_.part_records.count())
        opening_.save_picture(memory_.part_records.shown(k), opening_.save);
}

void EditorWindow::on_split_toolbar_dropdown(int index) {
    if (index == split_button_halves) controls_.halves_menu->popup(QCursor::pos());
}

void EditorWindow::on_halves_stacked_item() {
    controls_.halves_stacked_item->setChecked(true);
    controls_.halves_side_by_side_item->setChecked(false);
    split_afresh(SplitKind::halves_stacked);
}

void EditorWindow::on_halves_side_by_side_item() {
    controls_.halves_side_by_side_item->setChecked(true);
    controls_.halves_stacked_item->setChecked(false);
    split_afresh(SplitKind::halves_side_by_side);
}

void EditorWindow::split_afresh(SplitKind kind) {
    clear_parts();
    split_into(kind);
    select_tab(0);
}

}  // namespace varudo
