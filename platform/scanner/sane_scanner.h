#pragma once
// The scanning device over SANE: the machine's scanners, listed by vendor and model, each
// acquisition opened, set and read on a worker thread of its own.
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scanner.h"

namespace varudo {

// The resolutions a device offers: a list of values, a range with a step (0: any value in
// the range), or anything at all when the device states no constraint.
struct ResolutionChoices {
    enum Kind { any, list, range } kind = any;
    std::vector<double> values;  // kind list
    double min = 0, max = 0, step = 0;  // kind range
};

// The value the device takes for `dpi`: the nearest one it offers (between two equally near
// values of a list, the higher). 0 stays 0: the device's own default.
double nearest_resolution(const ResolutionChoices& choices, double dpi);

// How a pixel type is scanned with the modes a device offers: the mode to set (empty when the
// device has no mode option or none fits) and what is done to the page afterwards.
struct ModeChoice {
    std::string mode;
    bool to_grey = false;       // a colour page is made grey
    bool threshold = false;     // a grey page is made black and white
};
ModeChoice choose_scan_mode(const std::vector<std::string>& modes, int pixel_type);

// The message for the user for a SANE status that ended an acquisition.
QString scan_failure_reason(int sane_status);

class SaneScanner : public ScannerDevice {
    Q_OBJECT
public:
    explicit SaneScanner(QObject* parent = nullptr);
    ~SaneScanner() override;

    void refresh() override;
    int device_count() const override { return int(listed_.size()); }
    void set_current_device(int index) override { current_ = index; }
    int current_device() const override { return current_; }
    QString current_device_name() const override;
    void select(bool option, int index) override;
    void set_x_resolution(int dpi) override { x_dpi_ = dpi; }
    // The resolution the selected device will use for the value set: the nearest one it offers,
    // or 0 when 0 was set (the device's own default is then used and not read back).
    int x_resolution() const override;
    void set_y_resolution(int dpi) override { y_dpi_ = dpi; }
    void set_pixel_type(int type) override { pixel_type_ = type; }
    void acquire(bool option) override;
    void cancel() override;

    // The SANE name ("backend:device") of a listed source; empty outside the list.
    QString device_name_at(int index) const;

    // Further device options set on every later scan, after mode and resolution: SANE option
    // name and value as text ("yes"/"no" for switches). Tests use the virtual scanner's fault
    // options through it.
    void set_extra_options(std::vector<std::pair<std::string, std::string>> options) {
        extra_options_ = std::move(options);
    }
    // How long an acquisition may go without the device delivering data before it fails.
    void set_no_data_timeout(std::chrono::milliseconds timeout);

    // No acquisition queued or running on the worker, abandoned ones included.
    bool worker_idle() const;

private:
    struct Source {
        std::string sane_name;
        QString label;
    };
    struct Job {
        quint64 id = 0;
        std::string device;
        int pixel_type = pixel_colour;
        int x_dpi = 0;
        int y_dpi = 0;
        std::vector<std::pair<std::string, std::string>> extra_options;
    };
    struct Outcome {
        PictureBytes page;
        int width = 0;
        int height = 0;
        QString reason;  // set when the acquisition failed
    };

    void worker_loop();
    Outcome run_job(const Job& job);
    Outcome scan_open_device(void* handle, const Job& job);
    void post(quint64 id, Outcome outcome);
    void deliver(quint64 id, const Outcome& outcome);
    void abandon(quint64 id);
    void check_no_data();
    void note_progress(quint64 id);
    bool learn_resolutions(const std::string& device, ResolutionChoices* out) const;

    // User-interface thread only.
    std::vector<Source> listed_;
    int current_ = 0;
    int selected_ = -1;
    int x_dpi_ = 0;
    int y_dpi_ = 0;
    int pixel_type_ = pixel_colour;
    std::vector<std::pair<std::string, std::string>> extra_options_;
    quint64 next_id_ = 0;
    quint64 pending_id_ = 0;  // the acquisition whose result is awaited; 0: none
    std::chrono::milliseconds no_data_timeout_{60000};
    QTimer watchdog_;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    quint64 running_id_ = 0;
    void* active_handle_ = nullptr;  // the open device of the running job
    bool stopping_ = false;
    mutable std::map<std::string, ResolutionChoices> resolutions_;  // learnt per device

    std::atomic<bool> abandon_running_{false};
    std::atomic<quint64> watched_id_{0};
    std::atomic<std::int64_t> last_progress_{0};  // steady-clock nanoseconds

    std::thread worker_;
};

}  // namespace varudo
