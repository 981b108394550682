// Start-up and shutdown of the main window.
#include "app/main_window.h"

#include <QCloseEvent>

namespace varudo {

void MainWindow::on_main_window_created() {
    // Qt's widgets are drawn in the desktop's own style already; nothing to switch on for it.
    // The desktop shortcut is offered first, before any setting shows in the controls.
    offer_desktop_shortcut();
    // The settings file fills the controls.
    load_settings();
    // Rotated pictures fill their new corners with white.
    state.rotation_fill = QByteArray::fromBase64(QByteArrayLiteral("/w=="));
    // The start size is meant as the outer size: the frame's own width and height come off.
    const QSize client_before(client_width(), client_height());
    const int frame_w = frameGeometry().width() - geometry().width();
    const int frame_h = frameGeometry().height() - geometry().height();
    resize(1080 - frame_w, height());
    resize(width(), 690 - frame_h);
    // A window that already had that size raises no resized event; its layout runs all the same.
    if (QSize(client_width(), client_height()) == client_before) on_main_window_resized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A job may be waiting for its page inside a handler further down the stack: it is
    // abandoned, so that every wait returns and the handlers unwind before the window goes.
    state.closing = true;
    abandon_job();
    QMainWindow::closeEvent(event);
}

void MainWindow::on_close_item() {
    // Closing ends the run: the program's window is deleted on close and the message loop
    // returns when it is gone. Nothing is asked and nothing is saved.
    close();
}

}  // namespace varudo
