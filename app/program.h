#pragma once
// The program's run: the machine's parts, the global state, the main window and the message
// loop, until the window has closed.
#include <QApplication>
#include <QString>
#include <functional>

namespace varudo {

struct ProgramOptions {
    // The folder of the settings and the program's own files; empty: the executable's folder.
    // Either way, a folder that cannot be written gives way to the user's data folder.
    QString program_folder;
    // Called once the main window has been shown, before the message loop starts.
    std::function<void(QWidget&)> shown;
};

int run_program(QApplication& app, const ProgramOptions& options = {});

// What the run sets up in the application before any window: Qt's texts in Chinese, the size
// limit of pictures, the program's style, the menus inside the window.
void prepare_application(QApplication& app);

}  // namespace varudo
