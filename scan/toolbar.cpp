// The main toolbar and the start of acquisitions.
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_main_toolbar_click(int) {}

void MainWindow::on_main_toolbar_dropdown(int) {}

void MainWindow::start_acquisition() {}

void MainWindow::start_copy() {}

void MainWindow::start_id_copy() {}

void MainWindow::on_acquisition_failed(const QString&) {}

}  // namespace varudo
