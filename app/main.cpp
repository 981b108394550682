// The program.
#include <QApplication>

#include "app/program.h"

// QApplication must exist before widgets are made; run_program's result becomes the exit code.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return varudo::run_program(app);
}
