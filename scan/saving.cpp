// Saving pictures into the save folder.
//
// Every save writes the picture to "photo.tem" in the program folder and has the format
// converter turn that file into "<save folder>/<time-stamp name><extension>". The three
// savers differ only in where the picture comes from and in what they report.
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <future>

#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/converter.h"
#include "platform/dialogs.h"
#include "platform/file_replace.h"
#include "platform/picture_box.h"
#include "platform/shell.h"
#include "scan/timestamp.h"

namespace varudo {

namespace {

// What one conversion came to.
struct SaveOutcome {
    bool converted = false;  // false: no format selected, nothing was tried
    int code = 0;            // the converter's result (1 success)
    int format = -1;
    QString file_name;  // time-stamp name and extension
    QString target;     // full path of the target file
    bool ok() const { return converted && code == convert_ok; }
};

const char* extension_of(int format) {
    switch (format) {
    case format_jpg: return ".jpg";
    case format_bmp: return ".bmp";
    case format_png: return ".png";
    default: return nullptr;
    }
}

// The save folder as typed, the separator, and the file name; a folder text that already
// ends with the separator is not given a second one.
QString join_target(const QString& folder, const QString& file_name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + file_name;
    return folder + QLatin1Char('/') + file_name;
}

// Starts writing the picture whole to the temporary file, on a thread of its own, and hands
// it to the conversion, which encodes the same picture from memory meanwhile. The write
// reuses the file where it lies and is not synced: it is a temporary file, and the
// conversion does not read it back. A failed write fails the save (its target is not
// written); the wait for the write is part of the conversion, so it is over before
// anything is reported.
template <typename Picture, typename Write>
PendingSource start_temporary(const QString& path, const Picture& picture, Write write) {
    PendingSource source;
    source.path = path;
    std::shared_future<bool> done = std::async(std::launch::async | std::launch::deferred, [path, picture, write] {
                                        return write(path, picture);
                                    }).share();
    source.written = [done] { return done.get(); };
    return source;
}

PendingSource start_temporary(const QString& path, const QImage& picture) {
    PendingSource source = start_temporary(
        path, picture, [](const QString& p, const QImage& image) { return write_bmp24_file(p, image); });
    source.picture = picture;
    return source;
}

PendingSource start_temporary(const QString& path, const PictureBytes& picture) {
    PendingSource source = start_temporary(
        path, picture, [](const QString& p, const PictureBytes& bytes) { return overwrite_file(p, bytes); });
    source.bytes = picture;
    return source;
}

// What the save controls say: the format, the folder and the quality.
struct SaveSettings {
    int format = -1;
    QString folder;
    int quality_step = 10;  // the slider's position, 1..10
};

SaveSettings save_settings_of(const MainWindow::Controls& c) {
    return SaveSettings{c.format_box->currentIndex(), c.save_folder_edit->text(), c.quality_slider->value()};
}

// The temporary file converted into the save folder under `name` and the format's extension.
// No format selected: nothing is tried. No converter: the save fails with the code the
// converter would give.
SaveOutcome convert_temporary(FormatConverter* converter, const SaveSettings& settings, const PendingSource& temporary,
                              const QString& name) {
    SaveOutcome out;
    out.format = settings.format;
    const char* ext = extension_of(out.format);
    if (!ext) return out;
    out.converted = true;
    out.file_name = name + QLatin1String(ext);
    out.target = join_target(settings.folder, out.file_name);
    if (!converter) {
        out.code = temporary.written() ? convert_encode_failed : convert_temp_unwritable;
        return out;
    }
    switch (out.format) {
    case format_jpg: {
        // Slider position 1..10 times ten, truncated: quality 10..100.
        const int quality = int(settings.quality_step * 10.0);
        out.code = converter->to_jpeg(temporary, out.target, quality);
        break;
    }
    case format_bmp: out.code = converter->to_bmp(temporary, out.target); break;
    case format_png: out.code = converter->to_png(temporary, out.target, 24); break;
    }
    return out;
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

// The save sequence for the preview: the name now, then the preview's picture written to the
// temporary file and converted.
SaveOutcome save_preview(const Platform& platform, const QImage& preview, const SaveSettings& settings) {
    const QString name = timestamp_name(platform.clock->now());
    const PendingSource temporary = start_temporary(platform.path_of(QStringLiteral("photo.tem")), preview);
    return convert_temporary(platform.converter, settings, temporary, name);
}

}  // namespace

void MainWindow::manual_save() {
    const SaveOutcome out = save_preview(platform, controls_.preview_canvas->image(), save_settings_of(controls_));
    if (out.converted) {
        if (out.ok()) {
            if (!state.scan_job.batch_mode) {
                add_history_row(out.target);
                show_success(platform, out);
            }
        } else {
            show_failure(platform, out);
        }
        write_debug_line(manual_save_line(out));
    }
    state.scan_job.batch_mode = false;
}

void MainWindow::on_save_and_open_folder() {
    manual_save();
    platform.shell->open_folder(controls_.save_folder_edit->text());
}

void MainWindow::save_picture_bytes(const PictureBytes& picture) {
    const PendingSource temporary = start_temporary(platform.path_of(QStringLiteral("photo.tem")), picture);
    const QString name = timestamp_name(platform.clock->now());
    const SaveOutcome out = convert_temporary(platform.converter, save_settings_of(controls_), temporary, name);
    if (!out.converted) return;
    if (out.ok()) {
        add_history_row(out.target);
    } else {
        show_failure(platform, out);
    }
}

void MainWindow::save_after_scan() {
    // The page of the pass arrives inside this wait. A failed acquisition ends the pass:
    // the failure handler abandons the job, and nothing of the abandoned pass is saved.
    const int job = state.scan_job.number;
    if (!state.scan_job.wait_while(&ScanJob::acquisition_pending, job, *platform.clock)) {
        state.scan_job.acquisition_pending = false;
        return;
    }
    const SaveOutcome out = save_preview(platform, controls_.preview_canvas->image(), save_settings_of(controls_));
    if (out.converted) {
        if (out.ok()) {
            if (!state.scan_job.batch_mode) show_success(platform, out);
            add_history_row(out.target);
        } else {
            show_failure(platform, out);
        }
    }
    controls_.thumbnail_box->set_picture(controls_.preview_canvas->snapshot());
}

}  // namespace varudo
