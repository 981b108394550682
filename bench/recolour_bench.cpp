// The recolouring of a whole A4 page at 300 dpi (2480 x 3508) beside one plain read pass over
// the same bytes, and the time from a page's arrival to the preview drawn.
// Run by hand: ./recolour_bench [runs]; prints medians in milliseconds and the ratios.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gbk.h"
#include "platform/printer.h"
#include "platform/scanner.h"
#include "platform/shell.h"
#include "scan/recolour_core.h"

namespace {

using varudo::bench::median;

using varudo::bench::time_ms;

// A scanned sheet: paper that is nearly white, with lines of dark "text".
QImage scanned_sheet(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(2480);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool text_line = (y / 40) % 2 == 1 && y % 40 < 28;
        for (int x = 0; x < width; ++x) {
            if (text_line && (x / 18) % 3 != 2 && random.bounded(4) != 0) {
                const int v = int(random.bounded(60));
                row[x] = qRgb(v, v, v + 5);
            } else {
                const int v = 232 + int(random.bounded(24));
                row[x] = qRgb(v, v, std::max(0, v - 4));
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("boot.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(varudo::to_gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n色差值=20\r\n")));
    ini.close();

    varudo::ScriptedDialogs dialogs;
    varudo::QtShell shell;
    varudo::RealClock clock;
    varudo::ScriptedPrinter printer;
    varudo::ScriptedScanner scanner;
    varudo::Platform platform;
    platform.program_folder = folder.path();
    platform.program_file = folder.filePath(QStringLiteral("varudo"));
    platform.dialogs = &dialogs;
    platform.shell = &shell;
    platform.clock = &clock;
    platform.printer = &printer;
    platform.scanner = &scanner;
    varudo::AppState state(platform);
    varudo::create_globals(state);
    auto* window = new varudo::MainWindow(state);
    window->show();
    QCoreApplication::processEvents();
    state.colour_tolerance = 20;

    const int width = 2480, height = 3508;
    const varudo::PictureBytes page = varudo::encode_bmp24(scanned_sheet(width, height));
    const qsizetype row_bytes = varudo::bmp24_row_bytes(width);

    std::vector<double> read_pass, pixel_pass, whole_call, arrival_plain, arrival_overlay;
    volatile quint64 sink = 0;
    for (int run = 0; run < runs; ++run) {
        // One plain read pass: a byte sum of the page's rows, row by row.
        read_pass.push_back(time_ms([&] {
            quint64 sum = 0;
            const uchar* rows = reinterpret_cast<const uchar*>(page.constData()) + 54;
            for (int y = 0; y < height; ++y) {
                const uchar* row = rows + y * row_bytes;
                for (qsizetype i = 0; i < row_bytes; ++i) sum += row[i];
            }
            sink = sum;
        }));
        // The recolouring's pass over the pixels alone, without the label and the events.
        pixel_pass.push_back(time_ms([&] {
            varudo::PictureBytes out;
            varudo::recolour_bmp24(page, &out, varudo::kWhite, state.colour_tolerance);
            sink = quint64(out.size());
        }));
        // The whole call: the panel, the caption and one round of events after every column.
        whole_call.push_back(time_ms([&] { sink = quint64(window->recolour_picture(page, 0, 0).size()); }));
        // A page arriving in the plain mode and in the overlay mode, to the preview drawn.
        arrival_plain.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
        window->check4->setChecked(true);
        arrival_overlay.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
        window->check4->setChecked(false);
    }

    const double read = median(read_pass);
    const double pass = median(pixel_pass);
    const double whole = median(whole_call);
    std::printf("recolour_bench: %d x %d page, %d runs, medians in ms\n", width, height, runs);
    std::printf("  plain read pass (byte sum)          %8.2f\n", read);
    std::printf("  recolouring pass, no events         %8.2f   ratio %.2f (target <= 2)\n", pass, pass / read);
    std::printf("  recolour_picture, label and events  %8.2f   ratio %.2f (target <= 4)\n", whole, whole / read);
    std::printf("  page arrival to preview, plain      %8.2f\n", median(arrival_plain));
    std::printf("  page arrival to preview, overlay    %8.2f\n", median(arrival_overlay));

    delete window;
    varudo::release_globals(state);
    return 0;
}
