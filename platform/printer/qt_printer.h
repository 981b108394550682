#pragma once
// The system's default printer, reached through Qt's print support over CUPS.
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

#include "platform/printer.h"

class QPainter;
class QPrinter;

namespace varudo {

class QtPrinter : public Printer {
public:
    QtPrinter();
    ~QtPrinter() override;
    QtPrinter(const QtPrinter&) = delete;
    QtPrinter& operator=(const QtPrinter&) = delete;

    // Starts a job on the default printer, without a dialog. False, with the reason,
    // when there is no real printer to take it: the job is then never written anywhere.
    bool start_job(bool landscape, QString* error) override;
    // The printable page of the open job in device pixels; 0 when no job is open.
    int page_width() const override;
    int page_height() const override;
    // Stretches the picture into the rectangle; a null picture draws nothing.
    void draw_picture(const QImage& picture, const QRect& target) override;
    // Ends the job and hands it to the print system; false when it did not take it.
    bool end_job() override;

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace varudo
