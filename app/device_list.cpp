// The list of scanning devices.
#include <QComboBox>
#include <QSignalBlocker>

#include "app/main_window.h"
#include "platform/scanner.h"

namespace varudo {

void MainWindow::on_refresh_devices() {
    refresh_device_list();
    if (controls_.device_box->count() == 0) run_device_check();
}

void MainWindow::refresh_device_list() {
    ScannerDevice* scanner = platform.scanner;
    scanner->refresh();
    // The rebuild itself chooses nothing: the box would otherwise report the removal of the
    // items and the first added item as the user's choice and overwrite the stored name.
    const QSignalBlocker blocker(controls_.device_box);
    controls_.device_box->clear();
    const QString stored = read_setting(QStringLiteral("默认机器"));
    const int count = scanner->device_count();
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        scanner->set_current_device(i);
        controls_.device_box->addItem(scanner->current_device_name(), i);
        if (scanner->current_device_name() == stored) chosen = controls_.device_box->count() - 1;
    }
    // The last source of the stored name, or none when no name matches.
    controls_.device_box->setCurrentIndex(chosen);
}

void MainWindow::on_device_changed() { write_setting(QStringLiteral("默认机器"), controls_.device_box->currentText()); }

}  // namespace varudo
