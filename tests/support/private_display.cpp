// The private display server of the tests and input sent through it.
#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <thread>

namespace varudo::test {

namespace {

constexpr int start_wait_ms = 20000;  // the longest wait for the server to accept clients
constexpr int input_wait_ms = 10000;  // the longest wait for one xdotool call

// The file descriptor on which the server writes its display number once it accepts clients.
constexpr int number_fd = 3;

bool requested = false;
QString missing_reason = QStringLiteral("this test program asked for no display server");

PrivateDisplay& requested_display() {
    static PrivateDisplay display;
    return display;
}

QString log_tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.readAll().right(600)).trimmed();
}

}  // namespace

PrivateDisplay::~PrivateDisplay() { stop(); }

bool PrivateDisplay::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return false;
    }
    const QString log_path = QDir::temp().filePath(QStringLiteral("varudo-xvfb-%1.log").arg(::getpid()));
    const QByteArray program_bytes = QFile::encodeName(program);
    const QByteArray log_bytes = QFile::encodeName(log_path);
    const QByteArray fd_text = QByteArray::number(number_fd);
    // Everything the child needs is made before the fork: between fork and exec it only calls
    // what is safe there.
    char* const argv[] = {const_cast<char*>(program_bytes.constData()),
                          const_cast<char*>("-displayfd"),
                          const_cast<char*>(fd_text.constData()),
                          const_cast<char*>("-nolisten"),
                          const_cast<char*>("tcp"),
                          const_cast<char*>("-screen"),
                          const_cast<char*>("0"),
                          const_cast<char*>("1280x800x24"),
                          nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("no pipe for the display number");
        return false;
    }
    const int log_fd = ::open(log_bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test program that dies takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        if (log_fd >= 0) {
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
        }
        if (fds[1] == number_fd) {
            ::fcntl(number_fd, F_SETFD, 0);
        } else {
            ::dup2(fds[1], number_fd);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (log_fd >= 0) ::close(log_fd);
    if (null_fd >= 0) ::close(null_fd);
    if (pid < 0) {
        ::close(fds[0]);
        error_ = QStringLiteral("cannot start Xvfb");
        return false;
    }
    pid_ = int(pid);

    // The number comes as one line once the server accepts clients; the end of the pipe without
    // it means the server stopped.
    QByteArray number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_wait_ms);
    while (!number.endsWith('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        char c;
        if (::read(fds[0], &c, 1) != 1) break;
        number.append(c);
    }
    ::close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!number.endsWith('\n') || !ok) {
        error_ = QStringLiteral("Xvfb did not start: %1").arg(log_tail(log_path));
        stop();
        QFile::remove(log_path);
        return false;
    }
    QFile::remove(log_path);
    name_ = QStringLiteral(":%1").arg(display);
    return true;
}

void PrivateDisplay::stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_t(pid_);
    pid_ = 0;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool request_private_display() {
    requested = true;
    return true;
}

bool private_display_requested() { return requested; }

void start_requested_display() {
    PrivateDisplay& display = requested_display();
    if (!display.start()) {
        missing_reason = display.error();
        return;
    }
    qputenv("DISPLAY", display.name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
}

const PrivateDisplay* private_display() {
    const PrivateDisplay& display = requested_display();
    return requested && display.running() ? &display : nullptr;
}

QString private_display_missing_reason() { return missing_reason; }

bool x_input(const QStringList& arguments, QString* error) {
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::MergedChannels);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    const bool ok = xdotool.waitForFinished(input_wait_ms) && xdotool.exitStatus() == QProcess::NormalExit &&
                    xdotool.exitCode() == 0;
    if (!ok && error) {
        *error = QStringLiteral("xdotool %1: %2 %3")
                     .arg(arguments.join(QLatin1Char(' ')), xdotool.errorString(),
                          QString::fromLocal8Bit(xdotool.readAll()));
    }
    if (xdotool.state() != QProcess::NotRunning) {
        xdotool.kill();
        xdotool.waitForFinished();
    }
    return ok;
}

// The server carries out the moves and clicks of one call in their order, so a move needs no
// waiting for; xdotool's own wait for it (--sync) never ends when the pointer is already there.
bool x_click(QPoint global, QString* error) {
    return x_input({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")},
                   error);
}

QPoint global_of(const QWidget* widget, QPoint local) { return widget->mapToGlobal(local); }

bool wait_until(const std::function<bool()>& done, int timeout_ms) { return QTest::qWaitFor(done, timeout_ms); }

}  // namespace varudo::test
