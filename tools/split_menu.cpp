// The split menu of the main window.
#include <QAction>

#include "app/main_window.h"

namespace varudo {

void MainWindow::on_split_item(int mode) {
    // The chosen item checks itself and unchecks the others; the marks are the mode's only store.
    for (int i = 0; i < int(split_actions.size()); ++i) split_actions[size_t(i)]->setChecked(i == mode);
}

int MainWindow::checked_split_mode() const {
    for (int i = 0; i < int(split_actions.size()); ++i) {
        if (split_actions[size_t(i)]->isChecked()) return i;
    }
    return split_halves_stacked;
}

}  // namespace varudo
