#include "scripted_shell.h"

namespace varudo {

// The shortcut is written as the program writes it, so that tests can read it back.
bool ScriptedShell::create_shortcut(const QString& link_path, const QString& target, const QString& description) {
    shortcuts.push_back(link_path);
    if (fail_shortcut) return false;
    return QtShell().create_shortcut(link_path, target, description);
}

}  // namespace varudo
