/*
 * Joins the doubles and temporary folders into one Platform. It holds plain pointers into this
 * object, so the TestPlatform has to outlive its use and stay where it is.
 */
#include "test_platform.h"

#include <QFile>

#include "picture/image_converter.h"

namespace varudo::test {

TestPlatform::TestPlatform() : converter(std::make_unique<ImageConverter>()) {
    shell.desktop = desktop.path() + QLatin1Char('/');
    // The variable belongs to the whole process, so the TestPlatform made last decides it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
}

Platform TestPlatform::platform() {
    Platform p;
    p.program_folder = dir.path();
    p.program_file = dir.path() + QStringLiteral("/varudo");
    p.dialogs = &dialogs;
    p.shell = &shell;
    p.clock = &clock;
    p.printer = &printer;
    p.scanner = &scanner;
    p.converter = converter.get();
    p.windows = &windows;
    return p;
}

}  // namespace varudo::test
