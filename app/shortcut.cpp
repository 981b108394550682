// The desktop shortcut offered once at start.
#include "app/main_window.h"

namespace varudo {

void MainWindow::offer_desktop_shortcut() {}

}  // namespace varudo
