/*
 * Wraps QTabBar so that indexes outside the bar are ignored and tab changes are passed on as
 * current_tab_changed.
 */
#include "tab_control.h"

namespace varudo {

TabControl::TabControl(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setDrawBase(true);
    setUsesScrollButtons(true);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when the last tab goes; listeners never get that.
        if (index >= 0) emit current_tab_changed(index);
    });
}

int TabControl::add_tab(const QString& title) { return addTab(title); }

void TabControl::delete_tab(int index) {
    if (index >= 0 && index < count()) removeTab(index);
}

void TabControl::set_current(int index) {
    if (index >= 0 && index < count()) setCurrentIndex(index);
}

}  // namespace varudo
