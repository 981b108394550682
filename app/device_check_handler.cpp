// The device check as the window starts it: from its menu item, and when no scanner is found.
#include "app/main_window.h"
#include "devices/device_check.h"
#include "platform/platform.h"

namespace varudo {

void MainWindow::on_detect_item() { run_device_check(); }

void MainWindow::run_device_check() {
    // Window events run inside the check's waits; the platform belongs to the program's state,
    // which outlives this window.
    const Platform& p = state.platform;
    check_devices(device_check_folder(), *p.clock, *p.dialogs);
}

}  // namespace varudo
