#include "scan/scan_session.h"

#include "platform/scanner.h"

namespace varudo {

ScanSession::ScanSession(ScannerDevice* device, QObject* parent) : QObject(parent), device_(device) {
    if (!device_) return;
    // The size announced with a page is not passed on: the page's own file says how large it is.
    connect(device_, &ScannerDevice::picture_arrived, this,
            [this](const PictureBytes& page, int, int) { emit page_arrived(page, purpose_of_next_page()); });
    connect(device_, &ScannerDevice::image_arrived, this,
            [this](const QImage& page) { emit picture_arrived(page, purpose_of_next_page()); });
    connect(device_, &ScannerDevice::acquisition_failed, this, [this](const QString& reason) { emit failed(reason); });
}

PagePurpose ScanSession::purpose_of_next_page() const {
    return job.store_next_page ? PagePurpose::keep : PagePurpose::show;
}

void ScanSession::acquire(int source, int dpi, int pixel_type) {
    if (device_) prepare_and_acquire(*device_, source, dpi, pixel_type);
}

void ScanSession::abandon() {
    if (device_) device_->cancel();
    job.abandon();
}

}  // namespace varudo
