#include "app/app_state.h"

#include "picture/picture_object.h"

namespace varudo {

AppState::AppState(Platform p) : platform(std::move(p)) {}
AppState::~AppState() = default;

int startup_hook() { return 0; }

}  // namespace varudo
