#pragma once
// The system's default printer (platform/printer/qt_printer.h) lives in a module of its own,
// loaded when the first copy is printed (see platform/module.h).
#include <QString>
#include <memory>

#include "platform/printer.h"

namespace varudo {

inline constexpr char kPrintModule[] = "varudo-print.so";
inline constexpr char kNewPrinterEntry[] = "varudo_new_printer";

// A new printer object, deleted by its caller; nullptr when it could not be made.
using NewPrinterEntry = Printer* (*)();

// The default printer, reached through the print module: nothing of printing is loaded until
// the first job starts. When the module cannot be loaded no job starts, and the reason is
// given as for a missing printer.
class ModulePrinter : public Printer {
public:
    ModulePrinter();
    ~ModulePrinter() override;
    ModulePrinter(const ModulePrinter&) = delete;
    ModulePrinter& operator=(const ModulePrinter&) = delete;

    bool start_job(bool landscape, QString* error) override;
    int page_width() const override;
    int page_height() const override;
    void draw_picture(const QImage& picture, const QRect& target) override;
    bool end_job() override;

private:
    std::unique_ptr<Printer> printer_;
};

}  // namespace varudo
