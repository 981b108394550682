// The device check.
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_detect_item() {}

void MainWindow::run_device_check() {}

}  // namespace varudo
