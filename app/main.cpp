// The program: the machine's parts, the global state and the main window.
#include <QApplication>
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/windows.h"

#if __has_include("platform/printer/qt_printer.h")
#include "platform/printer/qt_printer.h"
#define VARUDO_HAS_PRINTER 1
#endif
#if __has_include("platform/scanner/sane_scanner.h")
#include "platform/scanner/sane_scanner.h"
#define VARUDO_HAS_SCANNER 1
#endif
#if __has_include("picture/image_converter.h")
#include "picture/image_converter.h"
#define VARUDO_HAS_CONVERTER 1
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    varudo::allow_large_pictures();

    varudo::QtDialogs dialogs;
    varudo::QtShell shell;
    varudo::RealClock clock;
    varudo::Platform platform;
    platform.program_folder = QCoreApplication::applicationDirPath();
    platform.program_file = QCoreApplication::applicationFilePath();
    platform.dialogs = &dialogs;
    platform.shell = &shell;
    platform.clock = &clock;
    varudo::QtWindowRunner windows;
    platform.windows = &windows;
#ifdef VARUDO_HAS_PRINTER
    varudo::QtPrinter printer;
    platform.printer = &printer;
#endif
#ifdef VARUDO_HAS_SCANNER
    varudo::SaneScanner scanner;
    platform.scanner = &scanner;
#endif
#ifdef VARUDO_HAS_CONVERTER
    varudo::ImageConverter converter;
    platform.converter = &converter;
#endif

    varudo::AppState state(platform);
    // 1. and 2. The globals, and their clean-up at the end of the run whichever way it ends.
    varudo::create_globals(state);
    struct CleanUp {
        varudo::AppState& state;
        ~CleanUp() { varudo::release_globals(state); }
    } clean_up{state};
    // 3.
    varudo::startup_hook();
    // 4. The main window; its created handler runs while it is being shown. Closing it
    // (关闭 or the frame) ends the message loop, once every handler that was waiting inside it
    // has returned; only then is the window deleted.
    auto window = std::make_unique<varudo::MainWindow>(state);
    window->show();
    // 5. The message loop, until the window has closed.
    app.exec();
    window.reset();
    // 6.
    return 0;
}
