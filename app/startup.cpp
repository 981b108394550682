// Start-up and shutdown of the main window.
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_main_window_created() {}

void MainWindow::on_close_item() {}

}  // namespace varudo
