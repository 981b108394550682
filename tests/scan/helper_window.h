#pragma once
// A started window whose scanning device is a scanner helper process: the program's own over
// SANE, or one of the tests'. The helper starts at the first use of the device.
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/scanner/helper_scanner.h"
#include "support/test_platform.h"

namespace varudo::test {

struct HelperWindow {
    TestPlatform tp;
    std::unique_ptr<HelperScanner> scanner;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> w;

    explicit HelperWindow(const QString& helper) : scanner(std::make_unique<HelperScanner>(helper)) {
        Platform p = tp.platform();
        p.scanner = scanner.get();
        state = std::make_unique<AppState>(p);
        w = std::make_unique<MainWindow>(*state);
        w->show();
        tp.dialogs.messages.clear();
    }
    ~HelperWindow() { end(); }
    // As the program ends: the window, then the globals, then the scanner.
    void end() {
        if (!state) return;
        w.reset();
        release_globals(*state);
        state.reset();
        scanner.reset();
    }
};

}  // namespace varudo::test
