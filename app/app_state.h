#pragma once
// The program's global state: one object owned by the application and handed to the windows.
#include <QFile>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/canvas_copies.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "scan/scan_job.h"
#include "tools/crop_frame.h"

namespace varudo {

class PictureObject;
class Canvas;

// One part of the editor window: its picture and the angle by which its canvas shows it turned.
struct PartRecord {
    PictureBytes picture;
    float angle = 0.0f;
};

struct AppState {
    explicit AppState(Platform platform);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Platform platform;

    // The scan job under way, and the page kept by the last job that stored its page.
    ScanJob scan_job;
    PictureBytes stored_page;

    int colour_tolerance = 0;
    QByteArray rotation_fill;

    // The picture editor's parts: record k and canvas k (from 0 here) belong to the tab k + 1;
    // the main-picture canvas is shown on tab 0.
    std::vector<PartRecord> part_records;
    std::vector<ComponentRef> part_canvases;
    ComponentRef editor_main_canvas;
    // Set once the editor has been opened for manual cropping; kept for the rest of the run.
    bool manual_crop_mode = false;
    // The debug log has said why the automatic correction straightens nothing.
    bool correction_missing_logged = false;

    // The drag rotation of the editor: armed by its button, dragging between press and release.
    bool rotation_armed = false;
    bool rotation_dragging = false;
    std::int32_t rotation_pivot_x = 0;
    std::int32_t rotation_pivot_y = 0;
    // The angle last shown in the status bar during a drag; kept from one drag to the next.
    float rotation_shown_angle = 0.0f;

    // The crop window's state. The corners are in crop-canvas pixels, as "裁减" last read
    // them; crop_scale is crop-canvas pixels per picture pixel, set at each opening.
    Point crop_bottom_right;
    Point crop_top_left;
    std::unique_ptr<PictureObject> crop_picture;
    PictureBytes crop_source;
    float crop_scale = 0.0f;
    bool crop_frame_drawing = false;
    bool crop_handle_dragging = false;
    CropHandle crop_dragged_handle = CropHandle::none;  // kept after the drag
    std::int32_t crop_anchor_x = 0;
    std::int32_t crop_anchor_y = 0;
    bool crop_confirmed = false;

    // The debug log: the file opened by the last switch-on (never closed by the program).
    std::unique_ptr<QFile> debug_log_file;
    int debug_log_opens = 0;

    // Set when the main window closes: no further pass or question starts.
    bool closing = false;
};

// Start-up and exit of the global state.
void create_globals(AppState& state);
void release_globals(AppState& state);
int startup_hook();

}  // namespace varudo
