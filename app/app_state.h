#pragma once
// The program's global state: one object owned by the application and handed to the windows.
#include <QFile>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

namespace varudo {

class PictureObject;
class Canvas;

// One part of the editor window: its picture and the angle by which its canvas shows it turned.
struct PartRecord {
    PictureBytes picture;
    float angle = 0.0f;
};

// A control made at run time (the editor's part canvases and its main-picture canvas).
using ComponentRef = QPointer<Canvas>;

struct AppState {
    explicit AppState(Platform platform);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Platform platform;

    // Scan flags (0 or 1).
    int batch_mode = 0;
    int acquisition_pending = 0;
    int continuous_id_scan = 0;
    int id_copy_first_side = 0;
    int copy_pending = 0;
    int store_next_page = 0;
    int id_copy_second_side = 0;
    PictureBytes stored_page;

    int colour_tolerance = 0;
    QByteArray rotation_fill;

    // The picture editor's parts and the crop window's state.
    std::vector<PartRecord> part_records;
    std::vector<ComponentRef> part_canvases;
    Point crop_bottom_right;
    Point crop_top_left;
    std::unique_ptr<PictureObject> crop_picture;
    PictureBytes crop_source;

    // The debug log: the file opened by the last switch-on (never closed by the program).
    std::unique_ptr<QFile> debug_log_file;
    int debug_log_opens = 0;

    // Ended jobs: set when an acquisition failed, so that the routines waiting for it stop.
    int scan_failures = 0;
    // Set when the main window closes: no further pass or question starts.
    bool closing = false;
};

// Start-up and exit of the global state.
void create_globals(AppState& state);
void release_globals(AppState& state);
int startup_hook();

}  // namespace varudo
