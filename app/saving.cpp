// The window's saves: the picture saver given the preview or a part, and what each save
// reports. The three savers differ only in where the picture comes from and in what they
// report.
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include "app/main_window.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "platform/shell.h"
#include "scan/picture_saver.h"

namespace varudo {

namespace {

// What the save controls say: the format, the folder and the quality.
SaveSettings save_settings_of(const MainWindow::Controls& c) {
    return SaveSettings{c.format_box->currentIndex(), c.save_folder_edit->text(), c.quality_slider->value()};
}

void show_success(const Platform& p, const SaveOutcome& out) {
    p.dialogs->message(QStringLiteral("文件保存成功,文件名为 ") + out.file_name, Buttons::ok, Icon::none);
}

void show_failure(const Platform& p, const SaveOutcome& out) {
    p.dialogs->message(QStringLiteral("文件保存是失败,错误代码：") + QString::number(out.code), Buttons::ok,
                       Icon::none);
}

// The debug line of a manual save, after its outcome.
QString manual_save_line(const SaveOutcome& out) {
    const QString tail = out.file_name + QStringLiteral(" 】");
    if (out.format == format_png) return QStringLiteral("   保存文件 【 ") + tail;
    return (out.ok() ? QStringLiteral("   保存文件成功 【 ") : QStringLiteral("   保存文件失败 【 ")) + tail;
}

}  // namespace

void MainWindow::manual_save() {
    const SaveOutcome out = varudo::save_picture(platform, controls_.preview_canvas->image(), save_settings());
    if (out.converted) {
        if (out.ok()) {
            if (!scan_session_.job.batch_mode) {
                add_history_row(out.target);
                show_success(platform, out);
            }
        } else {
            show_failure(platform, out);
        }
        write_debug_line(manual_save_line(out));
    }
    scan_session_.job.batch_mode = false;
}

void MainWindow::on_save_and_open_folder() {
    manual_save();
    platform.shell->open_folder(controls_.save_folder_edit->text());
}

namespace {

// A part's save: the history row on success, the message on failure.
template <typename Picture>
void save_part(MainWindow& w, const Picture& picture, const SaveSettings& settings) {
    const SaveOutcome out = save_picture(w.platform, picture, settings);
    if (!out.converted) return;
    if (out.ok()) {
        w.add_history_row(out.target);
    } else {
        show_failure(w.platform, out);
    }
}

}  // namespace

void MainWindow::save_picture_bytes(const PictureBytes& picture) { save_part(*this, picture, save_settings()); }

void MainWindow::save_picture(const QImage& picture, const SaveSettings& settings) {
    save_part(*this, picture, settings);
}

SaveSettings MainWindow::save_settings() const { return save_settings_of(controls_); }

void MainWindow::save_after_scan() {
    // The page of the pass arrives inside this wait. A failed acquisition ends the pass:
    // the failure handler abandons the job, and nothing of the abandoned pass is saved.
    const int job = scan_session_.job.number;
    if (!scan_session_.job.wait_while(&ScanJob::acquisition_pending, job, *platform.clock)) {
        scan_session_.job.acquisition_pending = false;
        return;
    }
    const SaveOutcome out = varudo::save_picture(platform, controls_.preview_canvas->image(), save_settings());
    if (out.converted) {
        if (out.ok()) {
            if (!scan_session_.job.batch_mode) show_success(platform, out);
            add_history_row(out.target);
        } else {
            show_failure(platform, out);
        }
    }
    controls_.thumbnail_box->set_image(controls_.preview_canvas->content());
}

}  // namespace varudo
