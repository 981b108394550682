// The settings file and the settings controls.
#include "app/main_window.h"

namespace varudo {

QString MainWindow::read_setting(const QString&, const QString& fallback) const { return fallback; }

void MainWindow::write_setting(const QString&, const QString&) const {}

void MainWindow::load_settings() {}

void MainWindow::on_resolution_changed() {}

void MainWindow::on_colour_mode_changed() {}

void MainWindow::on_format_changed() {}

void MainWindow::on_quality_changed() {}

void MainWindow::on_overlay_toggled() {}

void MainWindow::on_transparent_colour_changed() {}

void MainWindow::on_choose_save_folder() {}

void MainWindow::on_choose_background() {}

void MainWindow::on_clear_background() {}

void MainWindow::on_tolerance_item() {}

}  // namespace varudo
