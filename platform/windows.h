#pragma once
// Opening a window modally: the caller waits, while window events keep being dispatched,
// until the window has closed.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;

namespace varudo {

class WindowRunner {
public:
    virtual ~WindowRunner() = default;
    // Shows the window modally and returns once it has closed.
    virtual void run_modal(QDialog& window) = 0;
};

class QtWindowRunner : public WindowRunner {
public:
    void run_modal(QDialog& window) override;
};

// A user who works each opened window from a script: the window is shown, the next script
// runs with it (the user's actions), and then the window closes. A window opened with no
// script left closes at once. The object names of the opened windows are kept in order.
class ScriptedWindowRunner : public WindowRunner {
public:
    using Script = std::function<void(QDialog&)>;
    std::deque<Script> scripts;
    std::vector<QString> opened;

    void run_modal(QDialog& window) override;
};

}  // namespace varudo
