#pragma once
// The main window as the benchmarks drive it: a program folder of its own with the given
// settings, scripted dialogs, printer and scanner, the real clock and shell, shown.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/shell.h"
#include "support/doubles/scripted_dialogs.h"
#include "support/doubles/scripted_printer.h"
#include "support/doubles/scripted_scanner.h"

namespace varudo::bench {

struct BenchWindow {
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    QtShell shell;
    RealClock clock;
    ScriptedPrinter printer;
    ScriptedScanner scanner;
    Platform platform;
    std::unique_ptr<AppState> state;
    MainWindow* window = nullptr;

    // `settings`: the lines of the settings file after its section line; `device`: the scanner
    // in place of the scripted one.
    explicit BenchWindow(const QString& settings, FormatConverter* converter = nullptr,
                         ScannerDevice* device = nullptr) {
        QFile ini(folder.filePath(QStringLiteral("boot.ini")));
        if (ini.open(QIODevice::WriteOnly)) ini.write(to_gbk(QStringLiteral("[设置]\r\n") + settings));
        ini.close();
        platform.program_folder = folder.path();
        platform.program_file = folder.filePath(QStringLiteral("varudo"));
        platform.dialogs = &dialogs;
        platform.shell = &shell;
        platform.clock = &clock;
        platform.printer = &printer;
        platform.scanner = device ? device : &scanner;
        platform.converter = converter;
        state = std::make_unique<AppState>(platform);
        window = new MainWindow(*state);
        window->show();
        QCoreApplication::processEvents();
    }
    ~BenchWindow() {
        delete window;
        release_globals(*state);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
};

}  // namespace varudo::bench
