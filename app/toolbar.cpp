// The main toolbar and the start of acquisitions.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>

#include "app/main_window.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/text_number.h"
#include "scan/scan_session.h"
#include "scan/web_pages.h"

namespace varudo {

namespace {

// A reason is a few words. One passed on from a driver may be of any length, and the message
// box would lay out megabytes of it for minutes: what is shown is cut to a line or two.
constexpr qsizetype kReasonShown = 200;

QString shown_reason(const QString& reason) {
    if (reason.isEmpty()) return QStringLiteral("未知错误");
    if (reason.size() <= kReasonShown) return reason;
    qsizetype cut = kReasonShown;
    if (reason.at(cut - 1).isHighSurrogate()) --cut;  // not half a character
    return reason.left(cut) + QStringLiteral("…");
}

bool is_scanning_button(MainToolbarButton button) {
    switch (button) {
    case MainToolbarButton::scan:
    case MainToolbarButton::copy:
    case MainToolbarButton::id_copy:
    case MainToolbarButton::continuous_scan:
    case MainToolbarButton::continuous_id_scan: return true;
    default: return false;
    }
}

}  // namespace

void MainWindow::on_main_toolbar_click(MainToolbarButton button) {
    if (button == MainToolbarButton::open_folder) {
        platform.shell->open_folder(controls_.save_folder_edit->text());
        return;
    }
    if (const QString page = web_page_of_button(button); !page.isEmpty()) {
        platform.shell->open_url(page);
        return;
    }
    if (button == MainToolbarButton::split) {
        open_editor_window();
        return;
    }
    // Separators raise no click; nothing else has a job.
    if (!is_scanning_button(button)) return;

    if (controls_.device_box->currentText().isEmpty()) {
        platform.dialogs->message(QStringLiteral("请先 【刷新】 设备，并选择设备"), Buttons::ok, Icon::error);
        return;
    }
    write_debug_line(QStringLiteral("   操作按键 【 %1 】").arg(int(button)));
    if (button == MainToolbarButton::scan) {
        start_acquisition();
        return;
    }
    platform.dialogs->beep();
    switch (button) {
    case MainToolbarButton::copy: start_copy(); break;
    case MainToolbarButton::id_copy:
        controls_.preview_canvas->clear();
        start_id_copy();
        break;
    case MainToolbarButton::continuous_scan: run_continuous_scan(false); break;
    case MainToolbarButton::continuous_id_scan: run_continuous_scan(true); break;
    default: break;
    }
}

void MainWindow::on_main_toolbar_dropdown(MainToolbarButton button) {
    if (button == MainToolbarButton::split && controls_.split_menu) controls_.split_menu->popup(QCursor::pos());
}

void MainWindow::start_acquisition() {
    if (!controls_.overlay_check->isChecked() && !scan_session_.job.id_copy_first_side)
        controls_.preview_canvas->clear();
    acquire_from_controls();
}

void MainWindow::acquire_from_controls() {
    scan_session_.acquire(controls_.device_box->currentData().toInt(), text_to_int(controls_.resolution_edit->text()),
                          controls_.colour_mode_box->currentData().toInt());
}

void MainWindow::start_copy() {
    scan_session_.job.copy_pending = true;
    start_acquisition();
}

void MainWindow::start_id_copy() {
    scan_session_.job.id_copy_first_side = true;
    start_acquisition();
}

void MainWindow::abandon_job() { scan_session_.abandon(); }

void MainWindow::on_acquisition_failed(const QString& reason) {
    // The job is abandoned: whatever the device still delivers for it is dropped, and the
    // flags it set are cleared so that a later page is taken as a new job's. The routines
    // waiting for the page see the job number advance and stop waiting.
    abandon_job();
    setEnabled(true);
    platform.dialogs->message(QStringLiteral("扫描失败：") + shown_reason(reason), Buttons::ok, Icon::error);
}

void MainWindow::on_page_unreadable() { on_acquisition_failed(QStringLiteral("扫描到的图像无法读取")); }

}  // namespace varudo
