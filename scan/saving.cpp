// Saving pictures into the save folder.
#include "app/main_window.h"

namespace varudo {

void MainWindow::manual_save() {}

void MainWindow::on_save_and_open_folder() {}

void MainWindow::save_picture_bytes(const PictureBytes&) {}

void MainWindow::save_after_scan() {}

}  // namespace varudo
