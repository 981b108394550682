#include "app/app_state.h"

namespace varudo {

AppState::AppState(Platform p) : platform(std::move(p)) {}
AppState::~AppState() = default;

// The editor's parts and the crop window's picture object are the main window's (its
// EditorMemory): they go with it.
void create_globals(AppState&) {}

void release_globals(AppState& state) {
    state.rotation_fill.clear();
}

int startup_hook() { return 0; }

}  // namespace varudo
