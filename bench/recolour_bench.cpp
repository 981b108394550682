// The page's pixel work on the window's thread, on a realistic A4 page at 300 and 600 dpi:
// - the recolouring pass beside a pass at memory speed that makes a new page of the same
//   bytes: a copy into a warm buffer, as the recolouring writes its new page into the one it
//   keeps; a pure read of the page (a byte sum) is printed beside them;
// - a page's arrival from the scanner to the preview drawn, in each drawing mode;
// - the whitening of a two-sided pass's second side (its pixels and its progress rounds, one
//   per column) beside a plain pass over the same page in row order that applies the rule
//   pixel by pixel and does nothing else.
// Everything is measured round by round, interleaved, and the medians are printed; then the
// whole benchmark runs again pinned to one core.
//
//   recolour_bench [runs]     (default 7)
#include <emmintrin.h>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "bench_window.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gbk.h"
#include "platform/printer.h"
#include "platform/scanner.h"
#include "platform/shell.h"
#include "scan/recolour_core.h"
#include "support/doubles/scripted_dialogs.h"
#include "support/doubles/scripted_printer.h"
#include "support/doubles/scripted_scanner.h"

namespace {

using varudo::bench::median;
using varudo::bench::time_ms;

// The bytes summed sixteen at a time: a read of the whole buffer at memory speed.
quint64 byte_sum(const char* data, qsizetype size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), zero));
        b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)), zero));
    }
    alignas(16) quint64 lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(a, b));
    quint64 sum = lanes[0] + lanes[1];
    for (; i < size; ++i) sum += uchar(data[i]);
    return sum;
}

// The rule as a plain loop would apply it: row after row, pixel after pixel, a pixel within
// `tolerance` of white (and not white) made white.
void whiten_in_row_order(QImage& image, int tolerance) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int d = (255 - qRed(p)) + (255 - qGreen(p)) + (255 - qBlue(p));
            if (d > 0 && d <= tolerance) row[x] = 0xFFFFFFFFu;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    varudo::allow_large_pictures();
    const int runs = varudo::bench::runs_from(argc, argv, 7);

    varudo::bench::BenchWindow bench(QStringLiteral("快捷方式=0\r\n色差值=20\r\n"));
    varudo::AppState& state = *bench.state;
    varudo::MainWindow* window = bench.window;
    const QTemporaryDir& folder = bench.folder;
    state.colour_tolerance = 20;

    // The background of the background mode: a photograph-sized picture file.
    const QString background = folder.filePath(QStringLiteral("background.jpg"));
    varudo::bench::realistic_page(100).save(background, "JPG", 90);

    std::printf("recolour_bench on %d core(s), %d runs, medians in ms\n", varudo::usable_cores(), runs);
    for (const int dpi : {300, 600}) {
        const QImage sheet = varudo::bench::realistic_page(dpi);
        const int width = sheet.width(), height = sheet.height();
        const varudo::PictureBytes page = varudo::encode_bmp24(sheet);
        const QImage second_side = varudo::load_picture(page);

        std::vector<double> read_pass, copy_pass, pixel_pass, whole_call, whiten, whiten_rows;
        std::vector<double> arrival_plain, arrival_overlay, arrival_background, arrival_two_sided;
        volatile quint64 sink = 0;
        // The output of the recolouring, kept between calls as the window keeps it.
        varudo::PictureBytes out;
        // The copy's target, written once before it is timed.
        varudo::PictureBytes copy(page.size(), '\0');
        for (int run = 0; run < runs; ++run) {
            read_pass.push_back(time_ms([&] { sink = byte_sum(page.constData(), page.size()); }));
            copy_pass.push_back(time_ms([&] {
                std::memcpy(copy.data(), page.constData(), size_t(page.size()));
                sink = quint64(uchar(copy.at(copy.size() / 2)));
            }));
            pixel_pass.push_back(time_ms([&] {
                varudo::recolour_bmp24(page, &out, varudo::kWhite, state.colour_tolerance);
                sink = quint64(out.size());
            }));
            // The window's call: the panel, the caption and one round of events per column.
            whole_call.push_back(time_ms(
                [&] { sink = quint64(window->recolour_picture(page, 0, varudo::RecolourTarget::white).size()); }));

            arrival_plain.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
            window->controls().overlay_check->setChecked(true);
            arrival_overlay.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
            window->controls().overlay_check->setChecked(false);
            window->controls().background_edit->setText(background);
            arrival_background.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
            window->controls().background_edit->clear();
            window->scan_session().job.id_copy_second_side = true;
            arrival_two_sided.push_back(time_ms([&] { window->on_picture_arrived(page, width, height); }));
            window->scan_session().job.id_copy_second_side = false;

            // The whitening and the plain pass, each on its own copy of the same page, taking
            // turns at going first.
            const auto whiten_once = [&] {
                QImage side = second_side.copy();
                whiten.push_back(time_ms([&] { window->whiten_second_side(side); }));
                window->controls().processing_panel->hide();
            };
            const auto rows_once = [&] {
                QImage side = second_side.copy();
                whiten_rows.push_back(time_ms([&] { whiten_in_row_order(side, state.colour_tolerance); }));
                sink = quint64(side.pixel(width / 2, height / 2));
            };
            QCoreApplication::processEvents();
            if (run % 2) {
                rows_once();
                whiten_once();
            } else {
                whiten_once();
                rows_once();
            }
        }

        const double read = median(read_pass), copied = median(copy_pass), pass = median(pixel_pass);
        const double white = median(whiten), white_rows = median(whiten_rows);
        std::printf("%d dpi, %d x %d page (%lld bytes)\n", dpi, width, height, (long long)page.size());
        std::printf("  read pass at memory speed (byte sum)  %8.2f\n", read);
        std::printf("  copy into a warm buffer (memcpy)      %8.2f\n", copied);
        std::printf("  recolouring pass                      %8.2f\n", pass);
        std::printf("  recolour_picture, panel and events    %8.2f\n", median(whole_call));
        std::printf("  page arrival to preview, plain        %8.2f\n", median(arrival_plain));
        std::printf("  page arrival to preview, overlay      %8.2f\n", median(arrival_overlay));
        std::printf("  page arrival to preview, background   %8.2f\n", median(arrival_background));
        std::printf("  page arrival to preview, second side  %8.2f\n", median(arrival_two_sided));
        std::printf("  two-sided whitening                   %8.2f\n", white);
        std::printf("  plain pass in row order               %8.2f\n", white_rows);
        const std::string dots = std::to_string(dpi);
        std::printf("  recolouring pass / byte sum           %8.2f\n", pass / read);
        varudo::bench::ratio("recolour-pass-" + dots, pass / copied, 2);
        varudo::bench::ratio("two-sided-whitening-" + dots, white / white_rows, 1.2);
    }

    return varudo::bench::then_on_one_core(argv, 0);
}
