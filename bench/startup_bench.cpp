// Start-up to the main window shown: globals, the window with all its controls, its created
// handler (settings loaded, start size, layout and rulers) and the first frame on screen.
// Run by hand: ./startup_bench [runs]; prints the first (cold) run and the medians of the rest.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gbk.h"
#include "platform/shell.h"

using varudo::bench::median;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 21;

    varudo::QtDialogs dialogs;
    varudo::QtShell shell;
    varudo::RealClock clock;
    std::vector<double> to_shown, to_exposed;
    double cold_shown = 0, cold_exposed = 0;
    for (int run = 0; run < runs; ++run) {
        // A program folder with the settings of a user who has used the program before.
        QTemporaryDir folder;
        QFile ini(folder.filePath(QStringLiteral("boot.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write(varudo::to_gbk(QStringLiteral("[设置]\r\n快捷方式=0\r\n分辨率=300\r\n色差值=20\r\n色彩模式=0\r\n"
                                                "图片格式=0\r\n扫描叠加=1\r\n白色透明=16777215\r\nJPG质量=8\r\n保存目录=") +
                                 folder.filePath(QStringLiteral("pictures")) + QStringLiteral("\r\n")));
        ini.close();

        varudo::Platform platform;
        platform.program_folder = folder.path();
        platform.program_file = folder.filePath(QStringLiteral("varudo"));
        platform.dialogs = &dialogs;
        platform.shell = &shell;
        platform.clock = &clock;

        QElapsedTimer timer;
        timer.start();
        varudo::AppState state(platform);
        varudo::create_globals(state);
        varudo::startup_hook();
        auto* window = new varudo::MainWindow(state);
        window->show();
        const double shown = timer.nsecsElapsed() / 1e6;
        while (!(window->windowHandle() && window->windowHandle()->isExposed()) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        const double exposed = timer.nsecsElapsed() / 1e6;
        delete window;
        varudo::release_globals(state);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (run == 0) {
            cold_shown = shown;
            cold_exposed = exposed;
        } else {
            to_shown.push_back(shown);
            to_exposed.push_back(exposed);
        }
    }
    std::printf("start-up on %s, %d runs\n", qPrintable(QGuiApplication::platformName()), runs);
    std::printf("  first run:   show() returned %.1f ms, window on screen %.1f ms\n", cold_shown, cold_exposed);
    std::printf("  median rest: show() returned %.1f ms, window on screen %.1f ms\n", median(to_shown),
                median(to_exposed));
    return 0;
}
