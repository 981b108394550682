#include "app/app_state.h"

#include "picture/picture_object.h"

namespace varudo {

AppState::AppState(Platform p) : platform(std::move(p)) {}
AppState::~AppState() = default;

void create_globals(AppState& state) {
    state.part_records.clear();
    state.part_canvases.clear();
    state.crop_bottom_right = Point{};
    state.crop_top_left = Point{};
    // An empty picture object: no library call is made.
    state.crop_picture = std::make_unique<PictureObject>(state.platform.program_folder, state.platform.clock);
}

void release_globals(AppState& state) {
    // Part records with their pictures, then the canvas references (the canvases belong to
    // the editor window).
    state.part_records.clear();
    state.part_records.shrink_to_fit();
    state.part_canvases.clear();
    state.part_canvases.shrink_to_fit();
    state.editor_main_canvas = ComponentRef{};
    state.stored_page.clear();
    state.crop_source.clear();
    state.crop_bottom_right = Point{};
    state.crop_top_left = Point{};
    state.rotation_fill.clear();
    // Destroying the object releases the picture it holds.
    state.crop_picture.reset();
}

int startup_hook() { return 0; }

}  // namespace varudo
