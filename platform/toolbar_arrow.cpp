#include "toolbar_arrow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace varudo {

namespace {

// The arrow raises its event when a left click on it is complete, on the release. A menu that
// the handler pops at the pointer then appears with no button held: popped on the press, it
// would lie under the held pointer, and the release of that same click, delivered to the menu
// the pointer is now on, can close it again at once.
class ArrowWatch : public QObject {
public:
    ArrowWatch(QToolButton* button, std::function<void()> on_arrow)
        : QObject(button), button_(button), on_arrow_(std::move(on_arrow)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const bool on_arrow = dropdown_arrow_rect(*button_).contains(mouse->position().toPoint());
        if (type != QEvent::MouseButtonRelease) {
            // The press is no press of the button: it neither goes down nor clicks.
            pressed_on_arrow_ = on_arrow;
            return on_arrow;
        }
        if (!pressed_on_arrow_) return false;
        // A press that began on the arrow ends here, wherever it is released; only a release on
        // the arrow is a click on it.
        pressed_on_arrow_ = false;
        if (on_arrow) on_arrow_();
        return true;
    }

private:
    QToolButton* button_;
    std::function<void()> on_arrow_;
    bool pressed_on_arrow_ = false;
};

}  // namespace

QRect dropdown_arrow_rect(const QToolButton& button) {
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.features = QStyleOptionToolButton::MenuButtonPopup;
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.toolButtonStyle = button.toolButtonStyle();
    option.iconSize = button.iconSize();
    return button.style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, &button);
}

void watch_dropdown_arrow(QToolButton* button, std::function<void()> on_arrow) {
    if (!button) return;
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The button owns the filter as its child, so button_ stays valid while events are filtered.
    button->installEventFilter(new ArrowWatch(button, std::move(on_arrow)));
}

}  // namespace varudo
