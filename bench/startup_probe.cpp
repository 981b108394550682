// The program as it starts for a user, reporting when its window is shown (see startup_bench).
//   startup_probe <program folder>
#include <QApplication>

#include "app/program.h"
#include "shown_report.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    varudo::ProgramOptions options;
    if (argc > 1) options.program_folder = QString::fromLocal8Bit(argv[1]);
    options.shown = [](QWidget& window) { varudo::bench::report_when_shown(window); };
    return varudo::run_program(app, options);
}
