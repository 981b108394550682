// Layout of the main window, its rulers and the scrolling of the preview.
#include "app/main_window.h"

#include <QResizeEvent>
#include <QShowEvent>

namespace varudo {

MainWindow::MainWindow(AppState& s, QWidget* parent) : QMainWindow(parent), state(s), platform(s.platform) {}

MainWindow::~MainWindow() = default;

int MainWindow::client_width() const { return width(); }

int MainWindow::client_height() const { return height(); }

void MainWindow::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

void MainWindow::build_controls() {}

void MainWindow::connect_handlers() {}

void MainWindow::on_main_window_resized() {}

void MainWindow::draw_rulers(int) {}

void MainWindow::update_preview_scroll_ranges() {}

void MainWindow::on_preview_hscroll() {}

void MainWindow::on_preview_vscroll() {}

}  // namespace varudo
