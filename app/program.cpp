#include "app/program.h"

#include <fontconfig/fontconfig.h>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gbk.h"
#include "platform/own_files.h"
#include "platform/printer_module.h"
#include "platform/shell.h"
#include "platform/windows.h"

#if __has_include("platform/scanner/helper_scanner.h")
#include "platform/scanner/helper_scanner.h"
#define VARUDO_HAS_SCANNER 1
#endif
#if __has_include("picture/image_converter.h")
#include "picture/image_converter.h"
#define VARUDO_HAS_CONVERTER 1
#endif

namespace varudo {

namespace {

// Work of the start that needs neither the application nor the display begins on a thread of
// its own as soon as the program is loaded, while Qt is still connecting to the display: reading
// the font configuration (fontconfig parses every one of its configuration files, some
// milliseconds), which Qt's own font set-up then finds done, and loading the conversion of the
// settings file's GBK text. Only with a core to spare: on a single one the thread would only
// take turns with Qt, which then reads the font configuration a second time when it finds it
// not read yet.
struct StartAhead {
    std::thread worker;
    StartAhead() {
        if (usable_cores() < 2) return;
        worker = std::thread([] {
            FcInit();
            from_gbk(QByteArrayLiteral("\xc9\xe8\xd6\xc3"));
        });
    }
    ~StartAhead() {
        if (worker.joinable()) worker.join();
    }
} start_ahead;

}  // namespace

int run_program(QApplication& app, const ProgramOptions& options) {
    prepare_application(app);

    QtDialogs dialogs;
    QtShell shell;
    RealClock clock;
    Platform platform;
    // Installed where its folder cannot be written, the program keeps its files with the user.
    platform.program_folder = own_files_folder(options.program_folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                                : options.program_folder);
    platform.program_file = QCoreApplication::applicationFilePath();
    platform.dialogs = &dialogs;
    platform.shell = &shell;
    platform.clock = &clock;
    QtWindowRunner windows;
    platform.windows = &windows;
    // Printing is loaded with the first copy, not at the start.
    ModulePrinter printer;
    platform.printer = &printer;
#ifdef VARUDO_HAS_SCANNER
    // SANE and its drivers run in the scanner helper next to the program, so that a driver
    // that crashes or hangs takes only the helper with it.
    HelperScanner scanner(QCoreApplication::applicationDirPath() + QStringLiteral("/varudo-scanner"));
    platform.scanner = &scanner;
#endif
#ifdef VARUDO_HAS_CONVERTER
    ImageConverter converter;
    platform.converter = &converter;
#endif

    AppState state(platform);
    // The clean-up of the globals at the end of the run, whichever way it ends.
    struct CleanUp {
        AppState& state;
        ~CleanUp() { release_globals(state); }
    } clean_up{state};
    // The start-up hook runs before any window exists; it has nothing to do.
    startup_hook();
    // The main window; its created handler runs while it is being shown. Closing it
    // (关闭 or the frame) ends the message loop, once every handler that was waiting inside it
    // has returned; only then is the window deleted.
    auto window = std::make_unique<MainWindow>(state);
    window->show();
    if (options.shown) options.shown(*window);
    // The message loop runs until the window has closed.
    app.exec();
    window.reset();
    // The run ends with 0 however the window was closed.
    return 0;
}

}  // namespace varudo
