// A bare Qt window of the program's start size, reporting when it is shown (see startup_bench).
#include <QApplication>
#include <QWidget>

#include "shown_report.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1080, 690);
    window.show();
    varudo::bench::report_when_shown(window);
    return app.exec();
}
