#include "helper_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/bmp.h"

extern char** environ;

namespace varudo {

namespace {
const QString kNoScanner = QStringLiteral("找不到扫描仪");
const QString kNoHelper = QStringLiteral("无法启动扫描仪驱动程序");
// Requests answered without window events in between wait at most this long.
constexpr std::chrono::milliseconds kQuickAnswer{10000};
// An idle helper that was asked to end is given this long before it is killed.
constexpr std::chrono::milliseconds kEndGrace{500};
// A helper that has not let go of a cancelled job this long after its last sign is stuck in
// the driver (a cancel that never returns): it is ended, so that the next scan is not queued
// behind the stuck one.
constexpr std::chrono::milliseconds kCancelAnswer{1500};

}  // namespace

struct HelperScanner::Waiter {
    quint64 id = 0;
    std::optional<link::Message> answer;
    bool lost = false;           // the helper it asked has gone
    QEventLoop* loop = nullptr;  // its wait, when it dispatches window events
};

QString driver_stopped_reason() { return QStringLiteral("扫描仪驱动程序已停止工作"); }

HelperScanner::HelperScanner(QString helper_program, QObject* parent)
    : ScannerDevice(parent), program_(std::move(helper_program)), watchdog_(this), cancel_timer_(this) {
    set_no_data_timeout(no_data_timeout_);
    connect(&watchdog_, &QTimer::timeout, this, &HelperScanner::check_no_data);
    cancel_timer_.setSingleShot(true);
    connect(&cancel_timer_, &QTimer::timeout, this, &HelperScanner::check_cancel);
    last_sign_.start();
}

HelperScanner::~HelperScanner() {
    // A helper still busy with a scan may be inside a driver that never returns: it is not
    // waited for.
    stop_helper(helper_job_ != 0 || pending_id_ != 0 || cancel_job_ != 0);
}

void HelperScanner::set_no_data_timeout(std::chrono::milliseconds timeout) {
    no_data_timeout_ = timeout;
    const auto interval = std::clamp<std::chrono::milliseconds::rep>(timeout.count() / 4, 10, 1000);
    watchdog_.setInterval(int(interval));
}

bool HelperScanner::ensure_helper() const {
    // Nothing new is sent while the helper may still be stuck in a cancelled job.
    if (cancel_job_ != 0) settle_cancel();
    if (fd_ >= 0) return true;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    // Room for large pieces of a page on their way.
    const int buffer = 4 << 20;
    for (int fd : sv) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    // The helper's end becomes its descriptor 3 (this process opens its own descriptors
    // close-on-exec, the socket's other end included).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
    const QByteArray program = QFile::encodeName(program_);
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {
        const_cast<char*>(program.constData()), const_cast<char*>("--socket"),         const_cast<char*>("3"),
        const_cast<char*>("--parent"),          const_cast<char*>(parent.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (spawned != 0) {
        ::close(sv[0]);
        return false;
    }
    pid_ = pid;
    fd_ = sv[0];
    reader_.reset();
    auto* self = const_cast<HelperScanner*>(this);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, self);
    QObject::connect(notifier_, &QSocketNotifier::activated, self, [this] { on_readable(); });
    return true;
}

void HelperScanner::stop_helper(bool kill_now) const {
    // Often called from the notifier's own signal: it goes once that has returned.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);  // an idle helper ends itself when its socket closes
    fd_ = -1;
    reader_.reset();
    cancel_job_ = 0;
    if (pid_ <= 0) return;
    bool reaped = false;
    if (!kill_now) {
        const auto until = std::chrono::steady_clock::now() + kEndGrace;
        while (!reaped && std::chrono::steady_clock::now() < until) {
            const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
            reaped = r == pid_ || (r < 0 && errno == ECHILD);
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!reaped) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    pid_ = 0;
}

void HelperScanner::helper_lost() const {
    stop_helper(true);
    // No request to that helper gets its answer now.
    for (Waiter* w : waiters_) {
        w->lost = true;
        if (w->loop) w->loop->quit();
    }
    helper_job_ = 0;
    if (pending_id_ != 0) post_failure(pending_id_, driver_stopped_reason());
}

void HelperScanner::on_readable() const {
    while (fd_ >= 0) {
        if (reader_.ready()) {
            handle_message(reader_.take());
            continue;
        }
        switch (link::receive(fd_, reader_)) {
        case link::Received::bytes: last_sign_.restart(); break;
        case link::Received::nothing_yet: {
            // The rest of a page being written comes at once: it is read here rather than in
            // pieces between window events, as long as it keeps coming.
            pollfd p{fd_, POLLIN, 0};
            if (reader_.in_payload() && ::poll(&p, 1, 200) > 0) break;
            return;
        }
        case link::Received::ended:   // crashed, killed, or ended
        case link::Received::broken:  // not the helper of this program speaking
            helper_lost();
            return;
        }
    }
}

void HelperScanner::handle_message(link::Message m) const {
    auto* self = const_cast<HelperScanner*>(this);
    const link::Header& h = m.header;
    switch (h.kind) {
    case link::page:
    case link::failed:
        if (h.id == helper_job_) helper_job_ = 0;
        if (h.kind == link::page) {
            // Mapped also when abandoned: the page's memory is let go of then, and the helper
            // can write the next page into it.
            SharedPage where;
            QImage page;
            QString why;
            if (!link::decode(m.payload, &where)) {
                why = QStringLiteral("a page message of no page");
            } else if (!picture_size_taken(h.width, h.height)) {
                if (h.id == pending_id_) post_failure(h.id, page_too_large_reason());
                return;
            } else {
                page = map_shared_page(m.memory.get(), where, h.width, h.height, &why);
            }
            if (h.id != pending_id_) return;  // abandoned: dropped
            if (page.isNull())
                std::fprintf(stderr, "varudo: a page from the scanner helper was refused: %s\n", qPrintable(why));
            QMetaObject::invokeMethod(
                self, [self, id = h.id, page] { self->deliver_page(id, page); }, Qt::QueuedConnection);
        } else if (h.id != pending_id_) {
            return;  // abandoned: dropped
        } else {
            post_failure(h.id, QString::fromUtf8(m.payload));
        }
        return;
    case link::cancelled:
        if (h.id == helper_job_) helper_job_ = 0;
        if (h.id == cancel_job_) cancel_job_ = 0;
        return;
    case link::devices:
    case link::resolution:
        // To the request of that id, wherever its wait is; an answer nobody waits for (a
        // request that ended without it) is dropped.
        for (Waiter* w : waiters_) {
            if (w->id != h.id || w->answer) continue;
            w->answer.emplace(std::move(m));
            if (w->loop) w->loop->quit();
            return;
        }
        return;
    default: return;  // progress: the time of the sign is all that counts
    }
}

void HelperScanner::post_failure(quint64 id, const QString& reason) const {
    auto* self = const_cast<HelperScanner*>(this);
    QMetaObject::invokeMethod(
        self, [self, id, reason] { self->deliver_failure(id, reason); }, Qt::QueuedConnection);
}

void HelperScanner::deliver_page(quint64 id, const QImage& page) {
    if (id == 0 || id != pending_id_) return;
    pending_id_ = 0;
    watchdog_.stop();
    emit image_arrived(page);
}

void HelperScanner::deliver_failure(quint64 id, const QString& reason) {
    if (id == 0 || id != pending_id_) return;
    pending_id_ = 0;
    watchdog_.stop();
    emit acquisition_failed(reason);
}

bool HelperScanner::request(link::Kind kind, const QByteArray& payload, link::Kind answer, bool dispatch,
                            link::Header* header, QByteArray* reply, bool* interrupted) const {
    if (!ensure_helper()) return false;
    Waiter me;
    me.id = ++next_id_;
    waiters_.push_back(&me);
    struct Leave {
        std::vector<Waiter*>& list;
        Waiter* w;
        ~Leave() { list.erase(std::find(list.begin(), list.end(), w)); }
    } leave{waiters_, &me};
    if (!link::send_message(fd_, kind, me.id, payload)) {
        helper_lost();
        return false;
    }
    last_sign_.restart();
    auto waiting = [&] { return !me.answer && !me.lost && fd_ >= 0; };
    if (dispatch) {
        // Window events go on, in an event loop of its own that the end of the program also
        // ends; a running scan's progress counts as the helper answering. Requests made
        // meanwhile wait inside this loop, and this one goes on when they have returned.
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!waiting()) {
                loop.quit();
            } else if (last_sign_.elapsed() >= no_data_timeout_.count()) {
                helper_lost();
            }
        });
        tick.start(50);
        me.loop = &loop;
        if (waiting()) loop.exec();
        me.loop = nullptr;
        if (waiting() && interrupted) *interrupted = true;
    } else {
        const qint64 limit = std::min<qint64>(no_data_timeout_.count(), kQuickAnswer.count());
        while (waiting()) {
            const qint64 left = limit - last_sign_.elapsed();
            if (left <= 0) {
                helper_lost();
                break;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) > 0) on_readable();
        }
    }
    if (!me.answer || me.answer->header.kind != answer) return false;
    *header = me.answer->header;
    *reply = std::move(me.answer->payload);
    return true;
}

void HelperScanner::refresh() {
    std::vector<Source> found;
    link::Header h;
    QByteArray reply;
    std::vector<link::DeviceEntry> devices;
    bool interrupted = false;
    if (request(link::list_devices, {}, link::devices, true, &h, &reply, &interrupted) &&
        link::decode(reply, &devices)) {
        for (link::DeviceEntry& d : devices) found.push_back({std::move(d.sane_name), d.label});
    }
    // The program ending during the wait leaves the list as it was; a helper that failed
    // leaves none.
    if (!interrupted) listed_ = std::move(found);
}

QString HelperScanner::current_device_name() const {
    if (current_ < 0 || current_ >= int(listed_.size())) return {};
    return listed_[size_t(current_)].label;
}

QString HelperScanner::device_name_at(int index) const {
    if (index < 0 || index >= int(listed_.size())) return {};
    return QString::fromStdString(listed_[size_t(index)].sane_name);
}

void HelperScanner::select(DeviceOption, int index) { selected_ = index; }

int HelperScanner::x_resolution() const {
    if (x_dpi_ == 0) return 0;
    int index = selected_;
    if (index < 0 || index >= int(listed_.size())) index = current_;
    if (index < 0 || index >= int(listed_.size())) return x_dpi_;
    link::Header h;
    QByteArray reply;
    if (!request(link::query_resolution, link::encode(link::ResolutionQuery{listed_[size_t(index)].sane_name, x_dpi_}),
                 link::resolution, false, &h, &reply))
        return x_dpi_;
    return h.width;
}

void HelperScanner::acquire(DeviceOption) {
    if (pending_id_ != 0) cancel();
    const quint64 id = ++next_id_;
    pending_id_ = id;
    last_sign_.restart();
    watchdog_.start();
    if (selected_ < 0 || selected_ >= int(listed_.size())) {
        post_failure(id, kNoScanner);
        return;
    }
    if (!ensure_helper()) {
        post_failure(id, kNoHelper);
        return;
    }
    const link::AcquireRequest r{listed_[size_t(selected_)].sane_name, pixel_type_, x_dpi_, y_dpi_, extra_options_};
    helper_job_ = id;
    if (!link::send_message(fd_, link::acquire, id, link::encode(r))) helper_lost();
}

void HelperScanner::cancel() {
    if (pending_id_ == 0) return;
    const quint64 id = std::exchange(pending_id_, 0);
    watchdog_.stop();
    if (fd_ < 0) return;
    if (!link::send_message(fd_, link::cancel, id)) {
        helper_lost();
        return;
    }
    cancel_job_ = id;
    last_sign_.restart();
    cancel_timer_.start(int(kCancelAnswer.count()));
}

void HelperScanner::check_cancel() const {
    if (cancel_job_ == 0) return;
    const qint64 quiet = last_sign_.elapsed();
    if (quiet < kCancelAnswer.count()) {
        // The helper is still sending (the rest of a page it had begun): it is given more time.
        cancel_timer_.start(int(kCancelAnswer.count() - quiet));
        return;
    }
    stop_helper(true);
    helper_job_ = 0;
}

void HelperScanner::settle_cancel() const {
    while (cancel_job_ != 0 && fd_ >= 0) {
        const qint64 left = kCancelAnswer.count() - last_sign_.elapsed();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) > 0) on_readable();
    }
    check_cancel();
}

void HelperScanner::check_no_data() {
    if (pending_id_ == 0) {
        watchdog_.stop();
        return;
    }
    if (last_sign_.elapsed() < no_data_timeout_.count()) return;
    // The helper is stuck (most likely inside the driver): it is ended, the scan fails.
    stop_helper(true);
    helper_job_ = 0;
    pending_id_ = 0;
    watchdog_.stop();
    emit acquisition_failed(driver_stopped_reason());
}

}  // namespace varudo
