// The user's wait for a scanned page, on the program's virtual scanner (SANE's test device, an
// A4 colour page) at 300 and 600 dpi: from the click on "普通扫描" in the main window, over the
// scanner helper, to the preview drawn with the page. Beside it, in this process, the bare read
// of the same page with the same settings: the device opened and set, started, and read with
// sane_read straight into a buffer the page's size until its end, then closed. Rounds
// interleave the two and take turns at going first; the medians are printed, each with the
// middle half of its rounds; then the whole benchmark runs again pinned to one core (the
// helper, started by the window, with it).
//
//   scan_to_preview_bench [runs]     (default 7)
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench_support.h"
#include "bench_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/scanner/helper_scanner.h"

namespace varudo {
namespace {

// SANE's test device alone, configured as the program's virtual scanner is.
bool configure_sane(const QTemporaryDir& dir) {
    QFile dll(dir.filePath(QStringLiteral("dll.conf")));
    QFile conf(QStringLiteral(VARUDO_SOURCE_DIR "/resources/sane/test.conf"));
    if (!dll.open(QIODevice::WriteOnly) || !conf.open(QIODevice::ReadOnly)) return false;
    dll.write("test\n");
    dll.close();
    if (!conf.copy(dir.filePath(QStringLiteral("test.conf")))) return false;
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
    return true;
}

// The bare read of one page: the device's first source opened, mode, depth and resolution set
// as the program sets them, started, read until the end of the page, closed.
class RawRead {
public:
    RawRead() { ok_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~RawRead() { sane_exit(); }
    RawRead(const RawRead&) = delete;
    RawRead& operator=(const RawRead&) = delete;

    // Milliseconds, or -1 when the device failed; the page's bytes in `bytes`.
    double page(int dpi, qint64* bytes) {
        if (!ok_) return -1;
        QElapsedTimer timer;
        timer.start();
        SANE_Handle h = nullptr;
        if (sane_open("test:0", &h) != SANE_STATUS_GOOD || !h) return -1;
        set_string(h, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
        set_number(h, SANE_NAME_BIT_DEPTH, 8);
        set_number(h, SANE_NAME_SCAN_RESOLUTION, dpi);
        bool good = sane_start(h) == SANE_STATUS_GOOD;
        SANE_Parameters p{};
        good = good && sane_get_parameters(h, &p) == SANE_STATUS_GOOD && p.lines > 0;
        qint64 got = 0;
        if (good) {
            const qint64 size = qint64(p.lines) * p.bytes_per_line;
            if (qint64(buffer_.size()) < size) buffer_.resize(size_t(size));
            for (;;) {
                SANE_Int length = 0;
                const SANE_Int room = SANE_Int(std::min<qint64>(size - got, 1 << 20));
                if (room <= 0) {
                    unsigned char rest[64];
                    if (sane_read(h, rest, sizeof rest, &length) != SANE_STATUS_EOF) good = false;
                    break;
                }
                const SANE_Status s = sane_read(h, buffer_.data() + got, room, &length);
                if (s == SANE_STATUS_EOF) break;
                if (s != SANE_STATUS_GOOD) {
                    good = false;
                    break;
                }
                got += length;
            }
        }
        sane_cancel(h);
        sane_close(h);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        *bytes = got;
        return good ? ms : -1;
    }

private:
    static SANE_Int option(SANE_Handle h, const char* name, const SANE_Option_Descriptor** d) {
        for (SANE_Int i = 1;; ++i) {
            *d = sane_get_option_descriptor(h, i);
            if (!*d) return -1;
            if ((*d)->name && std::strcmp((*d)->name, name) == 0) return i;
        }
    }
    static void set_string(SANE_Handle h, const char* name, const char* value) {
        const SANE_Option_Descriptor* d = nullptr;
        const SANE_Int i = option(h, name, &d);
        if (i < 0 || d->type != SANE_TYPE_STRING) return;
        std::vector<char> v(size_t(std::max<SANE_Int>(d->size, SANE_Int(std::strlen(value) + 1))), '\0');
        std::memcpy(v.data(), value, std::strlen(value));
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
    }
    static void set_number(SANE_Handle h, const char* name, double value) {
        const SANE_Option_Descriptor* d = nullptr;
        const SANE_Int i = option(h, name, &d);
        if (i < 0) return;
        SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    }

    bool ok_ = false;
    std::vector<unsigned char> buffer_;
};

// The click on "普通扫描" until the preview has been drawn with the page: the page's arrival,
// then the preview's next paint, then the rest of that round of drawing. Milliseconds, or -1
// when the scan failed or took longer than a minute.
double click_to_preview(MainWindow& window, ScannerDevice& device) {
    Canvas* preview = window.controls().preview_canvas;
    QEventLoop loop;
    QObject context;
    bool arrived = false, drawn = false, failed = false;
    // Connected after the window's own handler: runs once the window has taken the page.
    QObject::connect(&device, &ScannerDevice::image_arrived, &context, [&] { arrived = true; });
    QObject::connect(&device, &ScannerDevice::acquisition_failed, &context, [&](const QString& reason) {
        std::fprintf(stderr, "scan failed: %s\n", reason.toUtf8().constData());
        failed = true;
        loop.quit();
    });
    struct PaintHook : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted();
            return false;
        }
    } hook;
    hook.painted = [&] {
        if (!arrived || drawn) return;
        drawn = true;
        // The paint itself and the flush of the window run before this.
        QTimer::singleShot(0, &context, [&] { loop.quit(); });
    };
    preview->installEventFilter(&hook);
    QTimer::singleShot(60000, &context, [&] {
        failed = true;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    window.controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    if (!failed) loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    preview->removeEventFilter(&hook);
    return failed || !drawn ? -1 : ms;
}

}  // namespace
}  // namespace varudo

int main(int argc, char** argv) {
    using namespace varudo;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sane_dir;
    if (!configure_sane(sane_dir)) return 1;
    QApplication app(argc, argv);
    allow_large_pictures();
    const int runs = bench::runs_from(argc, argv, 7);

    HelperScanner helper(QStringLiteral(VARUDO_BINARY_DIR "/varudo-scanner"));
    bench::BenchWindow bench(QStringLiteral("快捷方式=0\r\n"), nullptr, &helper);
    MainWindow& window = *bench.window;
    window.controls().refresh_button->click();
    if (window.controls().device_box->count() != 1) {
        std::fprintf(stderr, "the virtual scanner is not there\n");
        return 1;
    }
    // The user chooses it.
    window.controls().device_box->setCurrentIndex(0);
    emit window.controls().device_box->activated(0);
    QComboBox* mode = window.controls().colour_mode_box;
    mode->setCurrentIndex(mode->findText(QStringLiteral("彩色")));
    RawRead raw;

    std::printf("scan_to_preview_bench on %d core(s), %d runs, medians in ms\n", usable_cores(), runs);
    for (const int dpi : {300, 600}) {
        window.controls().resolution_edit->setText(QString::number(dpi));
        qint64 bytes = 0;
        // The first of each warms up the device, the helper and the window's buffers.
        if (raw.page(dpi, &bytes) < 0 || click_to_preview(window, helper) < 0) return 1;
        std::vector<double> read, wait;
        for (int run = 0; run < runs; ++run) {
            const auto read_once = [&] { read.push_back(raw.page(dpi, &bytes)); };
            const auto wait_once = [&] { wait.push_back(click_to_preview(window, helper)); };
            if (run % 2) {
                wait_once();
                read_once();
            } else {
                read_once();
                wait_once();
            }
            if (read.back() < 0 || wait.back() < 0) return 1;
        }
        const double r = bench::median(read), w = bench::median(wait);
        const QImage& shown = window.controls().preview_canvas->image();
        std::printf("%d dpi, %d x %d page (%lld bytes read)\n", dpi, shown.width(), shown.height(), (long long)bytes);
        // The middle half of the rounds beside each median: the test device's read is quick
        // when its two threads happen to share a core and slow when they do not, and a run
        // can fall mostly on either side.
        const auto spread = [](const std::vector<double>& v) {
            std::printf("   (middle half %.1f-%.1f)\n", bench::quantile(v, 0.25), bench::quantile(v, 0.75));
        };
        std::printf("  bare read in this process           %8.1f", r);
        spread(read);
        std::printf("  click to preview drawn              %8.1f", w);
        spread(wait);
        std::printf("  the wait beyond the read            %8.1f\n", w - r);
        bench::ratio("scan-to-preview-" + std::to_string(dpi), w / r, 1.2);
    }
    return bench::then_on_one_core(argv, 0);
}
