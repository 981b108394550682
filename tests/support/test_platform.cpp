#include "test_platform.h"

namespace varudo::test {

TestPlatform::TestPlatform() { shell.desktop = desktop.path() + QLatin1Char('/'); }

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
    return p;
}

}  // namespace varudo::test
