// The history list of saved pictures.
#include "app/main_window.h"

namespace varudo {

void MainWindow::add_history_row(const QString&) {}

void MainWindow::on_history_double_click() {}

}  // namespace varudo
