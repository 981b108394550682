// The split menu of the main window.
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_split_item(int) {}

int MainWindow::checked_split_mode() const { return 0; }

}  // namespace varudo
