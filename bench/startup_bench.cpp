// Start-up as a user meets it: from the spawn of the process to its main window shown, beside a
// bare Qt window spawned the same way. Both run under a private Xvfb (started here, stopped by
// its pid) and on the offscreen platform, alternating round by round; the first round of each
// is a warm-up. Then the whole benchmark runs again pinned to one core.
//
//   startup_bench [runs]     (default 15)
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/gbk.h"

namespace {

using varudo::bench::median;

std::string here() {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFile::encodeName(self.canonicalFilePath().section(QLatin1Char('/'), 0, -2)).toStdString();
}

// A private X server on a display it chooses itself; its pid, or -1.
pid_t start_xvfb(std::string* display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    pollfd wait_for{fds[0], POLLIN, 0};
    while (poll(&wait_for, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid < 0 || number.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + number;
    return pid;
}

// Milliseconds from the spawn of `program` to its "shown" line; a negative value when it
// did not report within twenty seconds.
double spawn_to_shown(const std::string& program, const std::vector<std::string>& args, const char* platform,
                      const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        setenv("QT_QPA_PLATFORM", platform, 1);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    char line[16] = {};
    pollfd wait_for{fds[0], POLLIN, 0};
    double ms = -1;
    if (poll(&wait_for, 1, 20000) > 0 && read(fds[0], line, sizeof line - 1) > 0 && std::string(line) == "shown\n")
        ms = double(timer.nsecsElapsed()) / 1e6;
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = varudo::bench::runs_from(argc, argv, 15);
    const std::string folder_of_bench = here();
    const std::string program = folder_of_bench + "/startup_probe";
    const std::string bare = folder_of_bench + "/bare_window_probe";

    // A program folder with the settings of a user who has used the program before.
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("boot.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(varudo::to_gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n分辨率=300\r\n色差值=20\r\n色彩模式=0\r\n"
                                            "图片格式=0\r\n扫描叠加=1\r\n白色透明=16777215\r\nJPG质量=8\r\n保存目录=") +
                             folder.filePath(QStringLiteral("pictures")) + QStringLiteral("\r\n")));
    ini.close();
    const std::vector<std::string> program_args{QFile::encodeName(folder.path()).toStdString()};

    std::string display;
    const pid_t xvfb = start_xvfb(&display);
    if (xvfb < 0) std::printf("no Xvfb: start-up measured on the offscreen platform only\n");

    std::printf("startup_bench on %d core(s), %d runs, medians in ms\n", varudo::usable_cores(), runs);
    int failures = 0;
    for (const char* platform : {"xcb", "offscreen"}) {
        const bool x = std::string(platform) == "xcb";
        if (x && xvfb < 0) continue;
        std::vector<double> program_ms, bare_ms;
        for (int run = 0; run <= runs; ++run) {
            const double p = spawn_to_shown(program, program_args, platform, x ? display : std::string());
            const double b = spawn_to_shown(bare, {}, platform, x ? display : std::string());
            if (p < 0 || b < 0) ++failures;
            if (run == 0) continue;
            program_ms.push_back(p);
            bare_ms.push_back(b);
        }
        const double p = median(program_ms), b = median(bare_ms);
        std::printf("%s\n", x ? "under Xvfb" : "offscreen");
        std::printf("  program, spawn to window shown     %8.1f\n", p);
        std::printf("  bare Qt window, spawned the same   %8.1f   (program / bare %.2f)\n", b, p / b);
        if (x) varudo::bench::ratio("startup-xvfb", p / b, 1.5);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (failures) std::printf("%d start-ups did not report their window\n", failures);
    return varudo::bench::then_on_one_core(argv, failures ? 1 : 0);
}
