#pragma once
// The tab strip: titled tabs by 0-based index, one of them current.
#include <QTabBar>

namespace varudo {

class TabControl : public QTabBar {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a tab after the existing ones and returns its index.
    int add_tab(const QString& title);
    // An index outside the tabs is ignored.
    void delete_tab(int index);
    void set_current(int index);
    int current() const { return currentIndex(); }
    int tab_count() const { return count(); }
    QString title(int index) const { return tabText(index); }

signals:
    // Raised whenever the current tab changes, by the user or by set_current.
    void current_tab_changed(int index);
};

}  // namespace varudo
