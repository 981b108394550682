/*
 * Forwards printing calls to a printer object made by the print module at the first job and reused
 * for later ones. Before that, the page measures 0 by 0, drawing does nothing and ending a job
 * fails.
 */
#include "platform/printer_module.h"

#include <cstdio>

#include "platform/module.h"

namespace varudo {

ModulePrinter::ModulePrinter() = default;

ModulePrinter::~ModulePrinter() = default;

bool ModulePrinter::start_job(bool landscape, QString* error) {
    if (!printer_) {
        QString why;
        auto entry = reinterpret_cast<NewPrinterEntry>(module_entry(kPrintModule, kNewPrinterEntry, &why));
        if (entry) printer_.reset(entry());
        // Also reached when the entry point returns null; the reason printed is then empty. The
        // details go to stderr, the user's sentence to the caller.
        if (!printer_) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            if (error) *error = QStringLiteral("系统的打印支持不可用，无法打印复印件");
            return false;
        }
    }
    return printer_->start_job(landscape, error);
}

int ModulePrinter::page_width() const { return printer_ ? printer_->page_width() : 0; }

int ModulePrinter::page_height() const { return printer_ ? printer_->page_height() : 0; }

void ModulePrinter::draw_picture(const QImage& picture, const QRect& target) {
    if (printer_) printer_->draw_picture(picture, target);
}

bool ModulePrinter::end_job() { return printer_ && printer_->end_job(); }

}  // namespace varudo
