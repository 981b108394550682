#pragma once
// Toolbar buttons with a drop-down arrow: a press on the arrow raises the button's
// drop-down event instead of its click.
#include <functional>

class QToolButton;

namespace varudo {

// Gives `button` its arrow and calls `on_arrow` for a left press on it; a press elsewhere on
// the button stays a click.
void watch_dropdown_arrow(QToolButton* button, std::function<void()> on_arrow);

}  // namespace varudo
