// Pages arriving from the scanner and the four drawing modes.
#include "app/main_window.h"

#include <QImage>

namespace varudo {

void MainWindow::on_picture_arrived(const PictureBytes&, int, int) {}

void MainWindow::draw_background() {}

void MainWindow::print_picture(const QImage&) {}

}  // namespace varudo
