#include "app/app_state.h"

namespace varudo {

AppState::AppState(Platform p) : platform(std::move(p)) {}
AppState::~AppState() = default;

void release_globals(AppState& state) { state.rotation_fill.clear(); }

int startup_hook() { return 0; }

}  // namespace varudo
