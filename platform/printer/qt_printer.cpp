// Printing a copy on the default printer.
//
// QPrinter quietly turns into a PDF writer when it finds no print system, and its
// painter reports success even when the print system refuses the document. So a job
// starts only on a real default printer in the native format, and its end asks the
// print system whether it took the document.
#include "qt_printer.h"

#include <cups/cups.h>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace varudo {

namespace {

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

QtPrinter::QtPrinter() = default;

QtPrinter::~QtPrinter() {
    // A job left open is sent rather than lost.
    if (painter_) end_job();
}

bool QtPrinter::start_job(bool landscape, QString* error) {
    if (painter_) end_job();

    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        set_error(error, QStringLiteral("没有可用的打印机，无法打印复印件"));
        return false;
    }
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (printer->outputFormat() != QPrinter::NativeFormat || !printer->isValid()) {
        set_error(error, QStringLiteral("系统的打印支持不可用，无法打印复印件"));
        return false;
    }
    printer->setDocName(QStringLiteral("复印件"));
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A copy keeps the colours of the page; a printer without colour prints them in grey itself.
    if (info.supportedColorModes().contains(QPrinter::Color) || info.supportedColorModes().isEmpty()) {
        printer->setColorMode(QPrinter::Color);
    }

    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) {
        set_error(error, QStringLiteral("打印机“%1”无法开始打印，无法打印复印件").arg(info.printerName()));
        return false;
    }
    printer_ = std::move(printer);
    painter_ = std::move(painter);
    return true;
}

int QtPrinter::page_width() const { return painter_ ? painter_->device()->width() : 0; }

int QtPrinter::page_height() const { return painter_ ? painter_->device()->height() : 0; }

void QtPrinter::draw_picture(const QImage& picture, const QRect& target) {
    if (!painter_ || picture.isNull() || target.isEmpty()) return;
    painter_->setRenderHint(QPainter::SmoothPixmapTransform);
    painter_->drawImage(target, picture);
}

bool QtPrinter::end_job() {
    if (!painter_) return false;
    const bool ended = painter_->end();
    // The painter's end hands the document to the print system last of all, so the
    // print system's own last answer tells whether it accepted the job.
    const bool accepted = cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
    painter_.reset();
    printer_.reset();
    return ended && accepted;
}

}  // namespace varudo
