// What the run sets up in the application before its window. Apart from the run itself, so
// that the tests can set up their application the same way without starting what the run
// starts ahead when the program is loaded.
#include <QApplication>

#include "app/program.h"
#include "platform/bmp.h"
#include "platform/program_style.h"
#include "platform/qt_translations.h"

namespace varudo {

void prepare_application(QApplication& app) {
    install_qt_chinese(app);
    allow_large_pictures();
    // The desktop's style, with its pictures read without loading every image format plugin
    // (see platform/program_style.h). The menus stay in the window, where its layout has them,
    // and not in a desktop's global menu bar, which Qt would look for over the session bus at
    // every start.
    QApplication::setStyle(new ProgramStyle);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}

}  // namespace varudo
