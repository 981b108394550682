// The module of printing: Qt's print support and CUPS come into the program with it.
#include "platform/module.h"
#include "platform/printer/qt_printer.h"
#include "platform/printer_module.h"

#include <new>
#include <type_traits>

VARUDO_MODULE_ENTRY varudo::Printer* varudo_new_printer() {
    static_assert(std::is_same_v<decltype(&varudo_new_printer), varudo::NewPrinterEntry>);
    return new (std::nothrow) varudo::QtPrinter;
}
