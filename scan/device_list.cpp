// The list of scanning devices.
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_refresh_devices() {}

void MainWindow::refresh_device_list() {}

void MainWindow::on_device_changed() {}

}  // namespace varudo
