// The equal splits of the main preview and the split and save toolbar of the picture editor.
#include <QAction>
#include <QCursor>
#include <QMenu>

#include "app/main_window.h"
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/tab_control.h"
#include "tools/editor_window.h"
#include "tools/split_geometry.h"

namespace varudo {

void EditorWindow::split_into(SplitKind kind) {
    const std::int32_t w = preview.width();
    const std::int32_t h = preview.height();

    // The whole preview as it is drawn (overlaid pages and background included), hidden until
    // tab 0 shows it.
    state.editor_main_canvas = copy_template();
    Canvas* whole = main_picture_canvas();
    whole->resize(w, h);
    whole->copy_from(preview, QRect(0, 0, w, h), QPoint(0, 0));

    const std::vector<QRect> parts = split_rectangles(kind, w, h);
    for (size_t i = 0; i < parts.size(); ++i) {
        const QRect& part = parts[i];
        const ComponentRef ref = copy_template();
        Canvas* canvas = copies->canvas(ref);
        canvas->resize(part.width(), part.height());
        canvas->copy_from(preview, part, QPoint(0, 0));
        canvas->show();
        // The canvas is listed before its tab exists, so a tab-changed handler always finds it.
        state.part_canvases.push_back(ref);
        tabs1->set_current(tabs1->add_tab(QStringLiteral("图片%1").arg(i + 1)));
    }
}

void EditorWindow::split_halves_stacked() { split_into(SplitKind::halves_stacked); }
void EditorWindow::split_halves_side_by_side() { split_into(SplitKind::halves_side_by_side); }
void EditorWindow::split_quarters() { split_into(SplitKind::quarters); }
void EditorWindow::split_sixths() { split_into(SplitKind::sixths); }
void EditorWindow::split_ninths() { split_into(SplitKind::ninths); }

void EditorWindow::on_split_toolbar_click(int index) {
    switch (index) {
    case split_button_halves:
        split_afresh(halves_stacked_item->isChecked() ? SplitKind::halves_stacked : SplitKind::halves_side_by_side);
        break;
    case split_button_quarters: split_afresh(SplitKind::quarters); break;
    case split_button_sixths: split_afresh(SplitKind::sixths); break;
    case split_button_ninths: split_afresh(SplitKind::ninths); break;
    case split_button_save_current: {
        const int t = current_tab();
        if (t == 0) return;
        if (Canvas* canvas = part_canvas(t)) main.save_picture_bytes(canvas->snapshot());
        break;
    }
    case split_button_save_all: {
        // Every save is followed by a second, so that the parts get different time-stamp names.
        // The user may split afresh during a wait: the loop then goes on with the parts as they
        // are now, and stops at the end of that list.
        const int n = part_count();
        for (int k = 1; k <= n && k <= part_count(); ++k) {
            if (Canvas* canvas = part_canvas(k)) main.save_picture_bytes(canvas->snapshot());
            platform.clock->wait(1000);
        }
        platform.dialogs->message(QStringLiteral("图片保存成功"), Buttons::ok, Icon::information);
        break;
    }
    default: break;  // 手动分割 has no job
    }
}

void EditorWindow::on_split_toolbar_dropdown(int index) {
    if (index == split_button_halves) halves_menu->popup(QCursor::pos());
}

void EditorWindow::on_halves_stacked_item() {
    halves_stacked_item->setChecked(true);
    halves_side_by_side_item->setChecked(false);
    split_afresh(SplitKind::halves_stacked);
}

void EditorWindow::on_halves_side_by_side_item() {
    halves_side_by_side_item->setChecked(true);
    halves_stacked_item->setChecked(false);
    split_afresh(SplitKind::halves_side_by_side);
}

void EditorWindow::split_afresh(SplitKind kind) {
    clear_parts();
    split_into(kind);
    rebuild_part_records();
    select_tab(0);
}

}  // namespace varudo
