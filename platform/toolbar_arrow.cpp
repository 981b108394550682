/*
 * Splits a button into two press targets. An event filter asks the button's style where the arrow
 * lies and runs the callback for left presses inside that rectangle; other events go on to the
 * button.
 */
#include "toolbar_arrow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace varudo {

namespace {

class ArrowWatch : public QObject {
public:
    ArrowWatch(QToolButton* button, std::function<void()> on_arrow)
        : QObject(button), button_(button), on_arrow_(std::move(on_arrow)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        // The second press of a quick pair arrives as a double-click, so both types count.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        QStyleOptionToolButton option;
        option.initFrom(button_);
        option.features = QStyleOptionToolButton::MenuButtonPopup;
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.toolButtonStyle = button_->toolButtonStyle();
        option.iconSize = button_->iconSize();
        const QRect arrow =
            button_->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button_);
        if (!arrow.contains(mouse->position().toPoint())) return false;
        on_arrow_();
        // Consumes the press, so the button neither goes down nor emits a click.
        return true;
    }

private:
    QToolButton* button_;
    std::function<void()> on_arrow_;
};

}  // namespace

void watch_dropdown_arrow(QToolButton* button, std::function<void()> on_arrow) {
    if (!button) return;
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The button owns the filter as its child, so button_ stays valid while events are filtered.
    button->installEventFilter(new ArrowWatch(button, std::move(on_arrow)));
}

}  // namespace varudo
