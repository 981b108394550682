#pragma once
// The program's global state: one object owned by the application and handed to the windows.
#include <QFile>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

namespace varudo {

struct AppState {
    explicit AppState(Platform platform);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Platform platform;

    int colour_tolerance = 0;
    QByteArray rotation_fill;

    // The debug log: the file opened by the last switch-on (never closed by the program).
    std::unique_ptr<QFile> debug_log_file;
    int debug_log_opens = 0;

    // Set when the main window closes: no further pass or question starts.
    bool closing = false;
};

// Start-up and exit of the global state.
void release_globals(AppState& state);
int startup_hook();

}  // namespace varudo
