// The continuous scans.
#include "app/main_window.h"

namespace varudo {

void MainWindow::run_continuous_scan(bool) {}

void MainWindow::scan_two_sides_merged() {}

}  // namespace varudo
