#pragma once
// The scan session: the scan job under way, the page kept by the last job that stored its
// page, the requests that start and stop acquisitions on the scanning device, and the device's
// pages and failures passed on with what each page is for. The main window owns one.
#include <QImage>
#include <QObject>
#include <QString>

#include "platform/types.h"
#include "scan/scan_job.h"

namespace varudo {

class ScannerDevice;

// What a page that arrives is for.
enum class PagePurpose {
    // A side of a two-sided pass: kept as it came, not drawn.
    keep,
    // Drawn into the preview, and printed or saved as the job's flags say.
    show,
};

class ScanSession : public QObject {
    Q_OBJECT
public:
    // `device` may be null (no scanning service): requests are then not sent.
    explicit ScanSession(ScannerDevice* device, QObject* parent = nullptr);

    // The job's flags and number; the window's handlers set the flags as a job goes on.
    ScanJob job;
    // The page kept by the last job that stored its page.
    QImage stored_page;

    // What the next page that arrives is for, as the job stands now.
    PagePurpose purpose_of_next_page() const;

    // The device prepared for one acquisition and the acquisition started (see
    // prepare_and_acquire). Returns at once; the page comes through page_arrived.
    void acquire(int source, int dpi, int pixel_type);
    // The acquisition under way cancelled and the job abandoned: its late page is dropped, its
    // flags cleared, and every routine waiting for it stops waiting.
    void abandon();

signals:
    // A page from a device that delivers files, and one from a device that delivers pictures.
    void page_arrived(const varudo::PictureBytes& page, varudo::PagePurpose purpose);
    void picture_arrived(const QImage& page, varudo::PagePurpose purpose);
    void failed(const QString& reason);

private:
    ScannerDevice* device_;
};

}  // namespace varudo
