#pragma once
// A SANE set-up of the test's own: only SANE's virtual "test" devices, configured by a test.conf
// in a temporary folder. SANE reads its configuration once, when the first scanner of the
// process is refreshed or used, so the fixture must be made before that (every test runs in a
// process of its own).
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner.h"
#include "platform/types.h"

namespace varudo::test {

class SaneTestBackend {
public:
    // `settings` are test.conf lines over the defaults: two devices, colour, 25 dpi, the colour
    // pattern, a scan area of 80 x 100 mm.
    // With `fault_devices`, the devices of the tests' faulty backend follow the two test devices:
    // "faulty:crash-read", "faulty:hang-read", "faulty:hang-cancel" and a flatbed that works,
    // "faulty:libusb:001:009".
    explicit SaneTestBackend(const std::map<std::string, std::string>& settings = {}, bool fault_devices = false);
    QString config_dir() const { return dir_.path(); }
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// What one acquisition delivered.
struct ScanOutcome {
    bool arrived = false;    // picture_arrived or image_arrived
    bool failed = false;     // acquisition_failed
    bool timed_out = false;  // neither came within the safety time
    PictureBytes page;       // as a file, however it came
    QImage picture;          // as it came, from a device that delivers pictures
    int width = 0;
    int height = 0;
    QString reason;
};

// Settings of the test devices for a page that takes seconds: a dozen small pieces with pauses
// between, 118 x 118 pixels.
extern const std::vector<std::pair<std::string, std::string>> kPiecewiseScan;
// A page that takes seconds: small pieces with pauses between, 200 x 200 mm at 100 dpi.
extern const std::vector<std::pair<std::string, std::string>> kSlowScan;
// The test devices keep options from one scan to the next: this undoes the slow scan.
extern const std::vector<std::pair<std::string, std::string>> kNormalScan;

// Pages the device delivers, from now until `context` goes, are kept in `out`.
void record_pages(ScannerDevice& device, QObject& context, ScanOutcome* out);

// Runs the event loop until the device reports a page or a failure, or the safety time runs out.
ScanOutcome wait_for_scan(ScannerDevice& device, int safety_ms = 60000);

}  // namespace varudo::test
