// The debug log "ts.log".
#include <QAction>

#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/gbk.h"

namespace varudo {

void MainWindow::on_debug_item() {
    if (controls_.debug_action->isChecked()) {
        // Switching off only stops the writing; the file stays open.
        controls_.debug_action->setChecked(false);
        return;
    }
    controls_.debug_action->setChecked(true);
    // Each switch-on opens the log anew, appending to what earlier runs wrote. The item is
    // checked even when the file cannot be opened; the lines then go nowhere.
    auto file = std::make_unique<QFile>(platform.path_of(QStringLiteral("ts.log")));
    file->open(QIODevice::WriteOnly | QIODevice::Append);
    state.debug_log_file = std::move(file);
    ++state.debug_log_opens;
}

bool MainWindow::write_debug_line(const QString& message) {
    if (!controls_.debug_action->isChecked()) return false;
    QFile* file = state.debug_log_file.get();
    if (!file || !file->isOpen()) return false;
    const QString line =
        platform.clock->now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + message + QStringLiteral("\r\n");
    const QByteArray bytes = to_gbk(line);
    const bool written = file->write(bytes) == bytes.size();
    return file->flush() && written;
}

}  // namespace varudo
