// The debug log "ts.log".
#include "app/main_window.h"

namespace varudo {

void MainWindow::on_debug_item() {}

void MainWindow::write_debug_line(const QString&) {}

}  // namespace varudo
