#include "sane_test_backend.h"

#include "platform/bmp.h"

#include <dlfcn.h>
#include <sane/sane.h>

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

namespace varudo::test {

namespace {
// Keeps SANE's test backend loaded to the end of the process, after SANE has let it go, so that
// the leak check at exit can still name the memory that the backend itself never frees.
void keep_backend_loaded() {
    static const bool kept = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&sane_init), &info) || !info.dli_fname) return false;
        std::string dir = info.dli_fname;
        // Cuts after the last slash: "/usr/lib/libsane.so.1" leaves "/usr/lib/". With no slash,
        // npos + 1 wraps to 0 and the whole name goes, which leaves a relative path.
        dir.erase(dir.rfind('/') + 1);
        return dlopen((dir + "sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}
}  // namespace

SaneTestBackend::SaneTestBackend(const std::map<std::string, std::string>& settings, bool fault_devices) {
    keep_backend_loaded();
    std::map<std::string, std::string> conf = {
        {"number_of_devices", "2"},
        {"mode", "Color"},
        {"depth", "8"},
        {"hand-scanner", "false"},
        {"three-pass", "false"},
        {"three-pass-order", "RGB"},
        {"resolution_min", "1.0"},
        {"resolution_max", "1200.0"},
        {"resolution_quant", "1.0"},
        {"resolution", "25.0"},
        {"test-picture", "\"Color pattern\""},
        {"invert-endianess", "false"},
        {"read-limit", "false"},
        {"read-limit-size", "1"},
        {"read-delay", "false"},
        {"read-delay-duration", "1000"},
        {"read-status-code", "\"Default\""},
        {"fuzzy-parameters", "false"},
        {"ppl-loss", "0"},
        {"non-blocking", "false"},
        {"select-fd", "false"},
        {"enable-test-options", "false"},
        {"geometry_min", "0.0"},
        {"geometry_max", "200.0"},
        {"geometry_quant", "1.0"},
        {"tl_x", "0.0"},
        {"tl_y", "0.0"},
        {"br_x", "80.0"},
        {"br_y", "100.0"},
    };
    // A given setting replaces the default of the same key, and a new key becomes one more line.
    // Values are written as they stand, so any quotes must be part of them.
    for (const auto& [key, value] : settings) conf[key] = value;

    // Only this folder is searched (no trailing separator), so the machine's own backends and
    // their configuration stay out of the tests.
    QFile dll(dir_.filePath(QStringLiteral("dll.conf")));
    QFile test(dir_.filePath(QStringLiteral("test.conf")));
    // After a failure here ok() stays false and SANE_CONFIG_DIR is not set, so SANE would not be
    // confined to this folder; a test has to check ok() before it scans.
    if (!dir_.isValid() || !dll.open(QIODevice::WriteOnly) || !test.open(QIODevice::WriteOnly)) return;
    dll.write(fault_devices ? "test\nfaulty\n" : "test\n");
    if (fault_devices) {
        // SANE's dll backend looks for backends on the library path before its own folder.
        QByteArray path = VARUDO_FAULTY_BACKEND_DIR;
        // The old path stays behind the new folder. When it is empty no colon is added, since the
        // loader takes an empty entry as the current directory.
        const QByteArray before = qgetenv("LD_LIBRARY_PATH");
        if (!before.isEmpty()) path += ':' + before;
        qputenv("LD_LIBRARY_PATH", path);
    }
    for (const auto& [key, value] : conf) test.write((key + ' ' + value + '\n').c_str());
    ok_ = dll.error() == QFile::NoError && test.error() == QFile::NoError;
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.path()));
}

// 30 mm at 100 dpi is 30 / 25.4 * 100, or 118 pixels a side. At three bytes a pixel that makes
// 41772 bytes, which reads of at most 4096 bytes split into at least 11 pieces.
const std::vector<std::pair<std::string, std::string>> kPiecewiseScan = {
    {"read-delay", "yes"}, {"read-delay-duration", "200000"},
    {"read-limit", "yes"}, {"read-limit-size", "4096"},
    {"br-x", "30"},        {"br-y", "30"},
    {"resolution", "100"}};

const std::vector<std::pair<std::string, std::string>> kSlowScan = {
    {"read-delay", "yes"}, {"read-delay-duration", "200000"}, {"br-x", "200"}, {"br-y", "200"}, {"resolution", "100"}};

const std::vector<std::pair<std::string, std::string>> kNormalScan = {
    {"read-delay", "no"}, {"br-x", "80"}, {"br-y", "100"}};

namespace {
void take_picture(const QImage& picture, ScanOutcome* out) {
    out->arrived = true;
    out->picture = picture;
    out->page = encode_bmp24(picture);
    out->width = picture.width();
    out->height = picture.height();
}
}  // namespace

void record_pages(ScannerDevice& device, QObject& context, ScanOutcome* out) {
    QObject::connect(&device, &ScannerDevice::picture_arrived, &context,
                     [out](const PictureBytes& page, int width, int height) {
                         out->arrived = true;
                         out->page = page;
                         out->width = width;
                         out->height = height;
                     });
    QObject::connect(&device, &ScannerDevice::image_arrived, &context,
                     [out](const QImage& picture) { take_picture(picture, out); });
}

ScanOutcome wait_for_scan(ScannerDevice& device, int safety_ms) {
    ScanOutcome out;
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, [&] {
        out.timed_out = true;
        loop.quit();
    });
    // Recorded first, then the wait ends.
    record_pages(device, loop, &out);
    QObject::connect(&device, &ScannerDevice::picture_arrived, &loop, &QEventLoop::quit);
    QObject::connect(&device, &ScannerDevice::image_arrived, &loop, &QEventLoop::quit);
    QObject::connect(&device, &ScannerDevice::acquisition_failed, &loop, [&](const QString& reason) {
        out.failed = true;
        out.reason = reason;
        loop.quit();
    });
    safety.start(safety_ms);
    loop.exec();
    return out;
}

}  // namespace varudo::test
