/*
 * Abandoning a job clears the flags of pages still expected and moves the number on, which ends
 * the waits begun under the old number.
 */
#include "scan/scan_job.h"

#include "platform/clock.h"
#include "platform/scanner.h"

namespace varudo {

void ScanJob::abandon() {
    copy_pending = false;
    id_copy_first_side = false;
    id_copy_second_side = false;
    store_next_page = false;
    acquisition_pending = false;
    ++number;
}

// An abandoned job is noticed only between two waits, once the current wait of 1000 has returned.
bool ScanJob::wait_while(bool ScanJob::*flag, int job, Clock& clock) const {
    while (this->*flag && number == job) clock.wait(1000);
    return number == job;
}

void prepare_and_acquire(ScannerDevice& device, int source, int dpi, int pixel_type) {
    device.select(DeviceOption::off, source);
    device.set_current_device(source);
    device.set_x_resolution(dpi);
    device.set_y_resolution(device.x_resolution());
    device.set_pixel_type(pixel_type);
    device.acquire(DeviceOption::off);
}

}  // namespace varudo
