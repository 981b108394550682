// The split menu of the main window and the opening of the picture editor.
#include <QAction>

#include "app/main_window.h"
#include "platform/windows.h"
#include "tools/editor_window.h"

namespace varudo {

void MainWindow::on_split_item(int mode) {
    // The chosen item checks itself and unchecks the others; the marks are the mode's only store.
    for (int i = 0; i < int(controls_.split_actions.size()); ++i)
        controls_.split_actions[size_t(i)]->setChecked(i == mode);
    open_editor_window();
}

int MainWindow::checked_split_mode() const {
    for (int i = 0; i < int(controls_.split_actions.size()); ++i) {
        if (controls_.split_actions[size_t(i)]->isChecked()) return i;
    }
    return split_halves_stacked;
}

EditorOpening MainWindow::editor_opening() {
    // The save controls as they stand now: the window takes no input while the editor is open.
    EditorOpening opening;
    opening.split = SplitMode(checked_split_mode());
    opening.save = save_settings();
    opening.save_picture = [this](const QImage& picture, const SaveSettings& settings) {
        save_picture(picture, settings);
    };
    opening.write_debug_line = [this](const QString& line) { return write_debug_line(line); };
    if (!state.rotation_fill.isEmpty()) opening.rotation_fill = std::uint8_t(state.rotation_fill[0]);
    return opening;
}

void MainWindow::open_editor_window() {
    // Made anew from its design for each opening, and gone when it closes.
    EditorWindow editor(platform, editor_opening(), editor_memory_, *controls_.preview_canvas, this);
    platform.windows->run_modal(editor);
}

}  // namespace varudo
