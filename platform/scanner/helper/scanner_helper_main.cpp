// The scanner helper: loads SANE and serves one scanner session to the program that started
// it, over the socket it was given. Backends are other people's code; whatever one of them
// does (crash, hang) happens here and not in the window.
//
//   varudo-scanner --socket <fd> --parent <pid>
//
// It ends when its socket closes and when its parent ends.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/scanner/sane_scanner.h"
#include "platform/scanner/scanner_link.h"
#include "platform/scanner/shared_pages.h"

namespace varudo {
namespace {

// How long the memory of pages nobody holds any more is kept for the next scan.
constexpr std::chrono::seconds kKeepUnusedPages{30};

class Server : public QObject {
public:
    Server(int fd, SaneScanner& scanner, SharedPageBuffers& pages)
        : fd_(fd), scanner_(scanner), pages_(pages), notifier_(fd, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read_messages(); });
        connect(&scanner_, &ScannerDevice::image_arrived, this,
                [this](const QImage& image) { send_page(finish_job(), image); });
        trim_.setSingleShot(true);
        trim_.setInterval(std::chrono::milliseconds(kKeepUnusedPages));
        connect(&trim_, &QTimer::timeout, this, [this] { pages_.drop_unused(); });
        connect(&scanner_, &ScannerDevice::acquisition_failed, this, [this](const QString& reason) {
            const quint64 job = finish_job();
            send(link::failed, job, reason.toUtf8());
        });
        // While a scan runs, the window hears that data still comes from the device.
        progress_.setInterval(100);
        connect(&progress_, &QTimer::timeout, this, [this] {
            const std::int64_t now = scanner_.last_progress_ns();
            if (job_ != 0 && now != reported_progress_) {
                reported_progress_ = now;
                send(link::progress, job_);
            }
        });
        // A cancelled job is let go of once the device has stopped: until then the driver may
        // still be inside the cancel, and the window must not take this helper as free.
        release_.setInterval(10);
        connect(&release_, &QTimer::timeout, this, [this] { send_released(); });
    }

private:
    // The socket is gone: the window has ended or let this helper go.
    [[noreturn]] static void end() { std::_Exit(0); }

    void send(link::Kind kind, quint64 id, const QByteArray& payload = {}, int width = 0, int height = 0) {
        if (!link::send_message(fd_, kind, id, payload, width, height)) end();
    }

    // The page's memory handed to the window. A page made in this process's own memory (there
    // was no shared memory to be had when it was scanned) is copied into shared memory first.
    void send_page(quint64 job, const QImage& image) {
        const int w = image.width(), h = image.height();
        const std::uint32_t format = shared_format_of(image.format());
        if (!format || !shared_rows_fit(w, h, std::uint64_t(image.bytesPerLine()), format)) {
            send(link::failed, job, QStringLiteral("扫描仪送出的图像格式无法识别").toUtf8());
            return;
        }
        int memory = -1;
        std::uint64_t offset = 0;
        if (!pages_.hand_over(image.constBits(), &memory, &offset)) {
            const std::size_t bytes = std::size_t(image.bytesPerLine()) * std::size_t(h);
            unsigned char* rows = pages_.take(bytes);
            if (!rows) {
                send(link::failed, job, QStringLiteral("内存不足，无法扫描").toUtf8());
                return;
            }
            std::memcpy(rows, image.constBits(), bytes);
            pages_.hand_over(rows, &memory, &offset);
            pages_.release(rows);
        }
        const SharedPage shared{format, 0, std::uint64_t(image.bytesPerLine()), offset};
        if (!link::send_page(fd_, job, w, h, shared, memory)) end();
        trim_.start();
    }

    void send_released() {
        if (!scanner_.worker_idle()) return;
        release_.stop();
        for (const quint64 id : std::exchange(released_, {})) send(link::cancelled, id);
    }

    quint64 finish_job() {
        const quint64 job = job_;
        job_ = 0;
        progress_.stop();
        return job;
    }

    // Reads what the socket holds and answers each whole message, without waiting for the
    // rest of one that has come in part: that comes with a later call. Answering a message
    // may let window events run (a listing waits for the device's worker so), and this runs
    // again inside; each message is taken out before it is answered, so each is answered once.
    void read_messages() {
        for (;;) {
            if (reader_.ready()) {
                answer(reader_.take());
                continue;
            }
            switch (link::receive(fd_, reader_)) {
            case link::Received::bytes: break;
            case link::Received::nothing_yet: return;
            // The socket is gone, or what comes is not the window speaking.
            default: end();
            }
        }
    }

    void answer(link::Message message) {
        const link::Header& h = message.header;
        const QByteArray& payload = message.payload;
        switch (h.kind) {
        case link::list_devices: {
            scanner_.refresh();
            std::vector<link::DeviceEntry> devices;
            for (int i = 0; i < scanner_.device_count(); ++i) {
                scanner_.set_current_device(i);
                devices.push_back({scanner_.sane_name_at(i), scanner_.current_device_name()});
            }
            send(link::devices, h.id, link::encode(devices));
            break;
        }
        case link::query_resolution: {
            link::ResolutionQuery q;
            if (!link::decode(payload, &q)) end();
            scanner_.select_name(q.device);
            scanner_.set_x_resolution(q.dpi);
            send(link::resolution, h.id, {}, scanner_.x_resolution());
            break;
        }
        case link::acquire: {
            link::AcquireRequest r;
            if (!link::decode(payload, &r)) end();
            scanner_.select_name(r.device);
            scanner_.set_pixel_type(r.pixel_type);
            scanner_.set_x_resolution(r.x_dpi);
            scanner_.set_y_resolution(r.y_dpi);
            scanner_.set_extra_options(std::move(r.extra_options));
            job_ = h.id;
            reported_progress_ = scanner_.last_progress_ns();
            progress_.start();
            scanner_.acquire(DeviceOption::off);
            break;
        }
        case link::cancel:
            if (h.id == job_) {
                finish_job();
                scanner_.cancel();
            }
            released_.push_back(h.id);
            release_.start();
            send_released();
            break;
        default: end();  // not a message of this program
        }
    }

    int fd_;
    link::FrameReader reader_{link::FrameReader::From::window};
    SaneScanner& scanner_;
    SharedPageBuffers& pages_;
    QTimer trim_;
    QSocketNotifier notifier_;
    QTimer progress_;
    QTimer release_;
    std::vector<quint64> released_;  // cancelled jobs whose release the window still waits for
    quint64 job_ = 0;                // the job whose result the window awaits
    std::int64_t reported_progress_ = 0;
};

}  // namespace
}  // namespace varudo

int main(int argc, char** argv) {
    int fd = -1;
    long parent = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--socket") == 0) fd = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--parent") == 0) parent = std::atol(argv[i + 1]);
    }
    if (fd < 0 || parent <= 0) {
        std::fputs("usage: varudo-scanner --socket <fd> --parent <pid>\n", stderr);
        return 2;
    }
    // Ends with the program, also when the program was killed; a parent that ended before this
    // was set has left it to someone else already.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pid_t(parent)) return 0;
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    // Made before the scanner and gone after it: the pages the scanner makes live in it.
    varudo::SharedPageBuffers pages;
    varudo::SaneScanner scanner;
    scanner.set_hand_over_images(true);
    scanner.set_page_memory([&pages](std::size_t bytes) -> varudo::PageMemory {
        unsigned char* rows = pages.take(bytes);
        if (!rows) return {};
        return varudo::PageMemory(rows, [&pages](unsigned char* p) { pages.release(p); });
    });
    // The window watches for a device that stops sending, and ends this helper then.
    scanner.set_no_data_timeout(std::chrono::hours(24 * 365));
    varudo::Server server(fd, scanner, pages);
    return app.exec();
}
