// The manual save of the preview as a user meets it, on a realistic A4 page at 300 and 600
// dpi: after a pause of two seconds (the user looking at the preview), the whole save of the
// window (snapshot, "photo.tem", conversion, the file on disk). Beside it, each after the same
// pause: the same picture saved as JPG at the same quality to a file by Qt (QImage::save) and
// by OpenCV (cv::imwrite), the bare JPEG encoder into memory on the program's thread count
// (the save's overhead over it is printed without a target), and OpenCV's default PNG writer.
// The PNG file is compared with the one Qt's default PNG writer makes. Rounds interleave the
// measures; the medians are printed; then the whole benchmark runs again pinned to one core,
// where the save's encoder has one thread as the others do.
//
//   save_bench [runs]     (default 5; VARUDO_BENCH_PAUSE_MS changes the pause)
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "bench_window.h"
#include "picture/image_converter.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gbk.h"
#include "platform/printer.h"
#include "platform/scanner.h"
#include "platform/shell.h"
#include "support/doubles/scripted_dialogs.h"
#include "support/doubles/scripted_printer.h"
#include "support/doubles/scripted_scanner.h"

using namespace varudo;
using varudo::bench::median;
using varudo::bench::time_ms;

namespace {

QByteArray qt_png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return out;
}

// The one file a save put into the folder, removed; its size, or -1 when there was none.
qint64 take_saved_file(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    qint64 size = files.size() == 1 ? files[0].size() : -1;
    for (const QFileInfo& file : files) QFile::remove(file.filePath());
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    allow_large_pictures();
    const int runs = bench::runs_from(argc, argv, 5, 1);
    const int pause = bench::pause_ms();

    QTemporaryDir save_folder;
    // Where Qt's and OpenCV's files go, beside the save's (the same file system).
    QTemporaryDir other_folder;
    const QString qt_jpg = other_folder.filePath(QStringLiteral("qt.jpg"));
    const std::string cv_jpg = other_folder.filePath(QStringLiteral("opencv.jpg")).toStdString();
    ImageConverter converter;
    bench::BenchWindow bench(QStringLiteral("快捷方式=0\r\n"), &converter);
    MainWindow* window = bench.window;
    RealClock& clock = bench.clock;
    const QTemporaryDir& folder = bench.folder;
    window->controls().save_folder_edit->setText(save_folder.path());
    window->controls().quality_slider->setValue(10);  // quality 100

    const int threads = std::min(usable_cores(), 8);
    std::printf("save_bench on %d core(s), %d runs after pauses of %d ms, medians in ms\n", usable_cores(), runs,
                pause);
    int failures = 0;
    for (const int dpi : {300, 600}) {
        const QImage sheet = bench::realistic_page(dpi);
        const PictureBytes page = encode_bmp24(sheet);
        window->on_picture_arrived(page, sheet.width(), sheet.height());
        QCoreApplication::processEvents();
        const QImage rgb = window->controls().preview_canvas->image().convertToFormat(QImage::Format_RGB888);
        const QImage bgr = window->controls().preview_canvas->image().convertToFormat(QImage::Format_BGR888);
        const cv::Mat mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                          size_t(bgr.bytesPerLine()));

        std::vector<double> save_jpg, qt_save_jpg, cv_save_jpg, bare_jpg, save_png, cv_png;
        qint64 jpg_size = 0, png_size = 0, cv_size = 0, bare_size = 0, qt_jpg_size = 0, cv_jpg_size = 0;
        const QImage& shown = window->controls().preview_canvas->image();
        const auto save_as = [&](int format, qint64& size) {
            window->controls().format_box->setCurrentIndex(format);
            const double ms = time_ms([&] { window->manual_save(); });
            size = take_saved_file(save_folder.path());
            if (size < 0) ++failures;
            return ms;
        };
        for (int run = 0; run < runs; ++run) {
            clock.wait(pause);
            save_jpg.push_back(save_as(format_jpg, jpg_size));
            clock.wait(pause);
            qt_save_jpg.push_back(time_ms([&] {
                if (!shown.save(qt_jpg, "JPG", 100)) ++failures;
            }));
            qt_jpg_size = QFileInfo(qt_jpg).size();
            QFile::remove(qt_jpg);
            clock.wait(pause);
            cv_save_jpg.push_back(time_ms([&] {
                if (!cv::imwrite(cv_jpg, mat, {cv::IMWRITE_JPEG_QUALITY, 100})) ++failures;
            }));
            cv_jpg_size = QFileInfo(QString::fromStdString(cv_jpg)).size();
            QFile::remove(QString::fromStdString(cv_jpg));
            clock.wait(pause);
            bare_jpg.push_back(time_ms([&] { bare_size = encode_jpeg(rows_of(rgb), 100, threads).size(); }));
            clock.wait(pause);
            save_png.push_back(save_as(format_png, png_size));
            clock.wait(pause);
            std::vector<uchar> encoded;
            cv_png.push_back(time_ms([&] { cv::imencode(".png", mat, encoded); }));
            cv_size = qint64(encoded.size());
        }
        QByteArray qt_file;
        const double qt_ms = time_ms([&] { qt_file = qt_png(window->controls().preview_canvas->image()); });

        const double sj = median(save_jpg), bj = median(bare_jpg), sp = median(save_png), cp = median(cv_png);
        const double qj = median(qt_save_jpg), oj = median(cv_save_jpg);
        std::printf("%d dpi, %d x %d page\n", dpi, sheet.width(), sheet.height());
        std::printf("  whole save JPG q100             %8.1f   %lld bytes\n", sj, (long long)jpg_size);
        std::printf("  Qt's QImage::save JPG q100      %8.1f   %lld bytes\n", qj, (long long)qt_jpg_size);
        std::printf("  OpenCV's cv::imwrite JPG q100   %8.1f   %lld bytes\n", oj, (long long)cv_jpg_size);
        std::printf("  bare JPEG encoder, %d thread(s)  %8.1f   %lld bytes\n", threads, bj, (long long)bare_size);
        std::printf("  whole save JPG / bare encoder   %8.2f\n", sj / bj);
        std::printf("  whole save PNG                  %8.1f   %lld bytes\n", sp, (long long)png_size);
        std::printf("  OpenCV's default PNG            %8.1f   %lld bytes\n", cp, (long long)cv_size);
        std::printf("  Qt's default PNG (once)         %8.1f   %lld bytes\n", qt_ms, (long long)qt_file.size());
        const std::string dots = std::to_string(dpi);
        bench::ratio("jpg-save-vs-qt-" + dots, sj / qj, 1.0);
        bench::ratio("jpg-save-vs-opencv-" + dots, sj / oj, 1.0);
        bench::ratio("png-size-" + dots, double(png_size) / double(qt_file.size()), 1.05);
        bench::ratio("png-save-time-" + dots, sp / cp, 1.2);
    }
    if (failures) std::printf("%d saves FAILED\n", failures);

    return bench::then_on_one_core(argv, failures ? 1 : 0);
}
