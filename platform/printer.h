#pragma once
// The printer that copies go to: the system's default printer, without a dialog.
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace varudo {

class Printer {
public:
    virtual ~Printer() = default;
    // Starts a job; false (with the reason in words for the user) when no printer can take it.
    virtual bool start_job(bool landscape, QString* error) = 0;
    // The printable page of the job just started, in the printer's own units.
    virtual int page_width() const = 0;
    virtual int page_height() const = 0;
    // The picture stretched into the rectangle of the page.
    virtual void draw_picture(const QImage& picture, const QRect& target) = 0;
    // Ends the job, which prints the page; false when the job could not be sent.
    virtual bool end_job() = 0;
};

}  // namespace varudo
