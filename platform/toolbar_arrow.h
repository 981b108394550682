#pragma once
// Toolbar buttons with a drop-down arrow: a click on the arrow raises the button's drop-down
// event instead of its click.
#include <functional>

class QRect;
class QToolButton;

namespace varudo {

// Gives `button` its arrow and calls `on_arrow` for a left click on it, once the button is
// released there; a click elsewhere on the button stays the button's click.
void watch_dropdown_arrow(QToolButton* button, std::function<void()> on_arrow);

// The arrow's part of the button, in the button's coordinates.
QRect dropdown_arrow_rect(const QToolButton& button);

}  // namespace varudo
