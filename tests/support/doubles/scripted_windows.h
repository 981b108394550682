#pragma once
// The user of the tests' modal windows.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "platform/windows.h"

namespace varudo {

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
