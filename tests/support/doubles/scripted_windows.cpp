/*
 * Runs a modal window without a nested event loop: the script is called directly, and popped first
 * so that a window it opens gets the next one.
 */
#include "scripted_windows.h"

#include <QDialog>

namespace varudo {

void ScriptedWindowRunner::run_modal(QDialog& window) {
    opened.push_back(window.objectName());
    window.setModal(true);
    window.show();
    if (!scripts.empty()) {
        Script script = std::move(scripts.front());
        scripts.pop_front();
        script(window);
    }
    window.done(QDialog::Rejected);
}

}  // namespace varudo
