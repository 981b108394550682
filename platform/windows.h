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

}  // namespace varudo
