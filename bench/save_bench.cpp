// The manual save of a 2480 x 3508 preview page (canvas snapshot, "photo.tem", conversion)
// as JPG at quality 100 and as PNG, beside the bare encoders on the same picture.
//
//   save_bench [runs]     (default 7; prints medians in milliseconds and the ratios)
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <vector>

#include "platform/file_replace.h"
#include "picture/image_converter.h"
#include "platform/canvas.h"

using namespace varudo;

namespace {

int runs = 7;

double median_ms(const std::function<void()>& step, const std::function<void()>& after = {}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (after) after();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A scanned page: paper that darkens slowly across the sheet, sensor noise, lines of
// dark text and a coloured block.
QImage page(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0, 4);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int base = 235 + x * 10 / width - y * 8 / height;
            const int n = int(noise(rng));
            line[x] = qRgb(std::clamp(base + n, 0, 255), std::clamp(base - 3 + n, 0, 255), std::clamp(base - 8 + n, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 40));
    QFont font;
    font.setPixelSize(36);
    painter.setFont(font);
    for (int line = 0; line < 70; ++line)
        painter.drawText(150, 200 + line * 45,
                         QStringLiteral("扫描 The quick brown fox jumps over the lazy dog 0123456789 line %1").arg(line));
    painter.fillRect(300, 2900, 800, 400, QColor(180, 60, 50));
    return image;
}

// The saver's write of "photo.tem".
bool write_temporary(const QString& path, const PictureBytes& bytes) {
    return replace_file(path, bytes, {.sync = false});
}

QByteArray qt_encode(const QImage& image, const char* format, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

qint64 file_size(const QString& path) { return QFileInfo(path).size(); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));

    const int width = 2480;
    const int height = 3508;
    QTemporaryDir program_folder;
    QTemporaryDir save_folder;
    Canvas canvas;
    canvas.resize(width, height);
    canvas.draw_picture(page(width, height), 0, 0, width, height);
    const QImage& shown = canvas.image();
    const QString temporary = program_folder.path() + QStringLiteral("/photo.tem");
    const QString jpg = save_folder.path() + QStringLiteral("/20240105090307.jpg");
    const QString png = save_folder.path() + QStringLiteral("/20240105090307.png");
    const auto remove_targets = [&] {
        QFile::remove(jpg);
        QFile::remove(png);
    };
    ImageConverter converter;
    int failures = 0;
    const auto check = [&](int code) {
        if (code != convert_ok) ++failures;
    };

    std::printf("page %d x %d, %d runs, medians in ms\n", width, height, runs);
    const double snapshot = median_ms([&] { volatile qsizetype n = canvas.snapshot().size(); (void)n; });
    const PictureBytes bmp = canvas.snapshot();
    const double temp_write = median_ms([&] { write_temporary(temporary, bmp); });
    const double convert_jpg = median_ms([&] { check(converter.to_jpeg(temporary, jpg, 100)); }, remove_targets);
    const double convert_png = median_ms([&] { check(converter.to_png(temporary, png, 24)); }, remove_targets);
    // The whole save, and the median of each of its steps.
    struct Steps {
        std::vector<double> snapshot, temp, convert;
    };
    const auto whole_save = [&](const std::function<int()>& conversion, Steps& steps) {
        return median_ms(
            [&] {
                QElapsedTimer timer;
                timer.start();
                const PictureBytes picture = canvas.snapshot();
                steps.snapshot.push_back(double(timer.nsecsElapsed()) / 1e6);
                write_temporary(temporary, picture);
                steps.temp.push_back(double(timer.nsecsElapsed()) / 1e6 - steps.snapshot.back());
                check(conversion());
                steps.convert.push_back(double(timer.nsecsElapsed()) / 1e6 - steps.snapshot.back() - steps.temp.back());
            },
            remove_targets);
    };
    const auto median_of = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Steps jpg_steps;
    Steps png_steps;
    const double save_jpg = whole_save([&] { return converter.to_jpeg(temporary, jpg, 100); }, jpg_steps);
    const double save_png = whole_save([&] { return converter.to_png(temporary, png, 24); }, png_steps);
    check(converter.to_jpeg(temporary, jpg, 100));
    check(converter.to_png(temporary, png, 24));
    const qint64 jpg_size = file_size(jpg);
    const qint64 png_size = file_size(png);

    QByteArray out;
    const double qt_jpg = median_ms([&] { out = qt_encode(shown, "jpeg", 100); });
    const qint64 qt_jpg_size = out.size();
    const double qt_png = median_ms([&] { out = qt_encode(shown, "png", -1); });
    const qint64 qt_png_size = out.size();
    const QImage bgr = shown.convertToFormat(QImage::Format_BGR888);
    const cv::Mat mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()));
    std::vector<uchar> cv_out;
    const double cv_png = median_ms([&] { cv::imencode(".png", mat, cv_out); });
    const qint64 cv_png_size = qint64(cv_out.size());
    const PixelRows rows = rows_of(bgr);
    const double own_jpg = median_ms([&] { out = encode_jpeg(rows, 100, 8); });
    const double own_png = median_ms([&] { out = encode_png24(rows, 8); });

    std::printf("canvas snapshot                 %8.1f\n", snapshot);
    std::printf("write photo.tem                 %8.1f\n", temp_write);
    std::printf("conversion JPG q100             %8.1f   file %lld bytes\n", convert_jpg, (long long)jpg_size);
    std::printf("conversion PNG                  %8.1f   file %lld bytes\n", convert_png, (long long)png_size);
    std::printf("whole save JPG q100             %8.1f   (snapshot %.1f, photo.tem %.1f, conversion %.1f)\n", save_jpg,
                median_of(jpg_steps.snapshot), median_of(jpg_steps.temp), median_of(jpg_steps.convert));
    std::printf("whole save PNG                  %8.1f   (snapshot %.1f, photo.tem %.1f, conversion %.1f)\n", save_png,
                median_of(png_steps.snapshot), median_of(png_steps.temp), median_of(png_steps.convert));
    std::printf("bare Qt JPEG q100               %8.1f   %lld bytes\n", qt_jpg, (long long)qt_jpg_size);
    std::printf("bare Qt PNG default             %8.1f   %lld bytes\n", qt_png, (long long)qt_png_size);
    std::printf("bare OpenCV PNG default         %8.1f   %lld bytes\n", cv_png, (long long)cv_png_size);
    std::printf("bare own JPEG q100 (in memory)  %8.1f\n", own_jpg);
    std::printf("bare own PNG (in memory)        %8.1f\n", own_png);
    std::printf("ratios:\n");
    std::printf("  save JPG / bare Qt JPEG       %6.2f   (target <= 1.5)\n", save_jpg / qt_jpg);
    std::printf("  save PNG / bare OpenCV PNG    %6.2f   (target <= 1.5)\n", save_png / cv_png);
    std::printf("  save PNG / bare Qt PNG        %6.2f\n", save_png / qt_png);
    std::printf("  conversion PNG / OpenCV PNG   %6.2f   (target <= 1.2)\n", convert_png / cv_png);
    std::printf("  PNG file / Qt PNG file        %6.3f   (target <= 1.05)\n", double(png_size) / double(qt_png_size));
    std::printf("  OpenCV PNG file / Qt PNG file %6.3f\n", double(cv_png_size) / double(qt_png_size));
    std::printf("  Qt PNG / OpenCV PNG time      %6.2f\n", qt_png / cv_png);
    if (failures) std::printf("%d conversions FAILED\n", failures);
    return failures ? 1 : 0;
}
