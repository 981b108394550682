#pragma once
// The scan job: what the page the device delivers next is for, the job's number, and the two
// steps every job repeats: preparing the device and starting an acquisition, and waiting for
// the page.
#include <QString>

namespace varudo {

class Clock;
class ScannerDevice;

struct ScanJob {
    // A continuous pass is running: its saves add no message of success.
    bool batch_mode = false;
    // A continuous pass waits for the page of its acquisition.
    bool acquisition_pending = false;
    // The continuous pass running is two-sided: the second side of a copy is not printed.
    bool continuous_id_scan = false;
    // A two-sided copy waits for its first side, or for its second.
    bool id_copy_first_side = false;
    bool id_copy_second_side = false;
    // The next page is printed.
    bool copy_pending = false;
    // The next page is kept as it came (a side of a two-sided pass), not drawn.
    bool store_next_page = false;

    // The number of the job under way. Abandoning the job (a failed acquisition, the window
    // closing) advances it, so that whoever waits for a page of an earlier number stops.
    int number = 0;

    // Every flag back to false and the number advanced.
    void abandon();

    // Waits in one-second steps, window events dispatched, while `flag` is set and the job is
    // still job `number`: the page arrives inside a wait and clears the flag. True when the
    // job was not abandoned meanwhile.
    bool wait_while(bool ScanJob::*flag, int number, Clock& clock) const;
};

// The device prepared for one acquisition and the acquisition started: `source` selected and
// made current, `dpi` in both directions (the vertical one as the device took the
// horizontal), and `pixel_type`. Returns at once; the page comes through the device's signals.
void prepare_and_acquire(ScannerDevice& device, int source, int dpi, int pixel_type);

}  // namespace varudo
