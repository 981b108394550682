#pragma once
// The scanning device of the tests.
#include <QString>
#include <deque>
#include <vector>

#include "platform/scanner.h"
#include "platform/types.h"

namespace varudo {

// A device for tests: a list of names and a queue of pages (or failures) that
// acquisitions deliver, each through the event queue as the real device does.
class ScriptedScanner : public ScannerDevice {
    Q_OBJECT
public:
    struct Result {
        PictureBytes page;  // empty: a failure with `reason`
        int width = 0;
        int height = 0;
        QString reason;
    };

    std::vector<QString> names;  // what refresh() finds
    std::deque<Result> results;  // delivered in order, one per acquisition
    bool hold = false;           // when true, acquisitions wait until deliver() is called

    // What the program set, for the tests to read.
    int refreshes = 0;
    int selected = -1;
    int current = 0;
    int x_dpi = 0, y_dpi = 0, pixel_type = -1;
    int acquisitions = 0;
    int cancels = 0;
    std::vector<int> acquired_with_source;

    void refresh() override;
    int device_count() const override { return int(listed_.size()); }
    void set_current_device(int index) override { current = index; }
    int current_device() const override { return current; }
    QString current_device_name() const override;
    void select(DeviceOption option, int index) override;
    void set_x_resolution(int dpi) override { x_dpi = dpi; }
    int x_resolution() const override { return x_dpi; }
    void set_y_resolution(int dpi) override { y_dpi = dpi; }
    void set_pixel_type(int type) override { pixel_type = type; }
    void acquire(DeviceOption option) override;
    void cancel() override;

    // Delivers the next queued result of the acquisition under way (when `hold`).
    void deliver();
    // A result that makes a page of one colour.
    static Result page_of(int width, int height, Colour colour);

private:
    std::vector<QString> listed_;
    quint64 job_ = 0;
    quint64 pending_job_ = 0;
    void post(quint64 job);
};

}  // namespace varudo
