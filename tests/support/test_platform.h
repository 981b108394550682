#pragma once
// A program folder of the test's own and scripted parts for every platform service.
#include <QTemporaryDir>
#include <memory>

#include "platform/clock.h"
#include "platform/converter.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/scanner.h"
#include "platform/shell.h"
#include "platform/windows.h"
#include "support/doubles/scripted_clock.h"
#include "support/doubles/scripted_dialogs.h"
#include "support/doubles/scripted_printer.h"
#include "support/doubles/scripted_scanner.h"
#include "support/doubles/scripted_shell.h"
#include "support/doubles/scripted_windows.h"

namespace varudo::test {

struct TestPlatform {
    TestPlatform();
    QTemporaryDir dir;  // the program folder
    QTemporaryDir desktop;
    QTemporaryDir cache;  // the XDG cache folder of the test (the device check works there)
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    ScriptedClock clock;
    ScriptedPrinter printer;
    ScriptedScanner scanner;
    ScriptedWindowRunner windows;
    std::unique_ptr<FormatConverter> converter;

    Platform platform();
    QString folder() const { return dir.path(); }
    QString path_of(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

}  // namespace varudo::test
