// A 600 dpi page from SANE's virtual test device, scanned in this process and over the
// scanner helper; the helper may add at most a fifth to the time a page takes.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "platform/scanner/helper_scanner.h"
#include "platform/scanner/sane_scanner.h"

namespace varudo {
namespace {

// The virtual device alone, set up for a page of 200 x 280 mm.
bool configure_sane(const QTemporaryDir& dir) {
    QFile dll(dir.filePath(QStringLiteral("dll.conf")));
    QFile test(dir.filePath(QStringLiteral("test.conf")));
    if (!dll.open(QIODevice::WriteOnly) || !test.open(QIODevice::WriteOnly)) return false;
    dll.write("test\n");
    test.write(
        "number_of_devices 1\nmode Color\ndepth 8\nresolution_min 1.0\nresolution_max 1200.0\n"
        "resolution_quant 1.0\nresolution 600.0\ntest-picture \"Color pattern\"\ngeometry_min 0.0\n"
        "geometry_max 300.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 200.0\nbr_y 280.0\n");
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
    return true;
}

// One page, in milliseconds; its size in bytes in `bytes`.
double scan_once(ScannerDevice& device, qsizetype* bytes) {
    device.select(DeviceOption::off, 0);
    device.set_x_resolution(600);
    device.set_y_resolution(600);
    device.set_pixel_type(pixel_colour);
    QEventLoop loop;
    bool ok = false;
    QObject context;
    QObject::connect(&device, &ScannerDevice::image_arrived, &context, [&](const QImage& page) {
        ok = !page.isNull();
        *bytes = page.sizeInBytes();
        loop.quit();
    });
    QObject::connect(&device, &ScannerDevice::acquisition_failed, &context, [&](const QString& reason) {
        std::fprintf(stderr, "scan failed: %s\n", reason.toUtf8().constData());
        loop.quit();
    });
    const double ms = bench::time_ms([&] {
        device.acquire(DeviceOption::off);
        loop.exec();
    });
    return ok ? ms : -1;
}

}  // namespace
}  // namespace varudo

int main(int argc, char** argv) {
    using namespace varudo;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!configure_sane(dir)) return 1;
    SaneScanner local;
    // Both hand the page over as a picture, as the window takes it.
    local.set_hand_over_images(true);
    HelperScanner helper(QStringLiteral(VARUDO_BINARY_DIR "/varudo-scanner"));
    local.refresh();
    helper.refresh();
    if (local.device_count() != 1 || helper.device_count() != 1) {
        std::fprintf(stderr, "the virtual scanner is not there\n");
        return 1;
    }
    qsizetype bytes = 0;
    // The first page of each warms up the device and the helper.
    if (scan_once(local, &bytes) < 0 || scan_once(helper, &bytes) < 0) return 1;
    std::vector<double> here, over;
    for (int round = 0; round < 9; ++round) {
        const double a = scan_once(local, &bytes);
        const double b = scan_once(helper, &bytes);
        if (a < 0 || b < 0) return 1;
        here.push_back(a);
        over.push_back(b);
    }
    const double h = bench::median(here), o = bench::median(over);
    std::printf("600 dpi page of %.1f MB: in this process %.1f ms, over the helper %.1f ms\n", double(bytes) / 1e6, h,
                o);
    std::printf("ratio page-over-helper %.2f target 1.2\n", o / h);
    return 0;
}
