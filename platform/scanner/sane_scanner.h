#pragma once
// The scanning device over SANE: the machine's scanners, listed by vendor and model, each
// acquisition opened, set and read on a worker thread of its own.
#include <QImage>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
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
    std::vector<double> values;         // kind list
    double min = 0, max = 0, step = 0;  // kind range
};

// The value the device takes for `dpi`: the nearest one it offers (between two equally near
// values of a list, the higher); where it states none, `dpi` within 1 and
// kLargestResolution. 0 stays 0: the device's own default.
constexpr double kLargestResolution = 32767;  // the most a fixed-point option holds
double nearest_resolution(const ResolutionChoices& choices, double dpi);

// How a pixel type is scanned with the modes a device offers: the mode to set (empty when the
// device has no mode option or none fits) and what is done to the page afterwards.
struct ModeChoice {
    std::string mode;
    bool to_grey = false;    // a colour page is made grey
    bool threshold = false;  // a grey page is made black and white
};
ModeChoice choose_scan_mode(const std::vector<std::string>& modes, int pixel_type);

// The message for the user for a SANE status that ended an acquisition.
QString scan_failure_reason(int sane_status);

// Memory for a page's rows, which goes back to whoever gave it with the page's last copy.
using PageMemory = std::shared_ptr<unsigned char>;
// Gives memory of the size asked for, or none.
using PageMemoryProvider = std::function<PageMemory(std::size_t bytes)>;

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
    void select(DeviceOption option, int index) override;
    void set_x_resolution(int dpi) override { x_dpi_ = dpi; }
    // The resolution the selected device will use for the value set: the nearest one it offers,
    // or 0 when 0 was set (the device's own default is then used and not read back).
    int x_resolution() const override;
    void set_y_resolution(int dpi) override { y_dpi_ = dpi; }
    void set_pixel_type(int type) override { pixel_type_ = type; }
    void acquire(DeviceOption option) override;
    void cancel() override;

    // The SANE name ("backend:device") of a listed source; empty outside the list.
    QString device_name_at(int index) const;
    // The same name as SANE gave it, byte for byte.
    std::string sane_name_at(int index) const;
    // Chooses the source of later acquisitions and resolution look-ups by its SANE name rather
    // than by its place in this object's list (empty: by place again).
    void select_name(std::string sane_name) { selected_name_ = std::move(sane_name); }
    // When the running acquisition last received data from the device (steady-clock
    // nanoseconds); any thread.
    std::int64_t last_progress_ns() const { return shared_->last_progress.load(); }

    // Further device options set on every later scan, after mode and resolution: SANE option
    // name and value as text ("yes"/"no" for switches). Tests use the virtual scanner's fault
    // options through it.
    void set_extra_options(std::vector<std::pair<std::string, std::string>> options) {
        extra_options_ = std::move(options);
    }
    // How long an acquisition may go without the device delivering data before it fails.
    void set_no_data_timeout(std::chrono::milliseconds timeout);
    // With `on`, later pages arrive as image_arrived (the picture before it is made a file)
    // instead of picture_arrived, for a caller that writes the file out itself.
    void set_hand_over_images(bool on) { hand_over_images_ = on; }
    // Where the pages handed over as pictures are made: memory of the size asked for, asked
    // for on the worker thread, the device's rows read straight into it where they need no
    // more work. Without it, or when it gives none, pages are made in the process's own memory.
    void set_page_memory(PageMemoryProvider provider) { page_memory_ = std::move(provider); }

    // No acquisition queued or running on the worker, abandoned ones included.
    bool worker_idle() const;

    // How long the destructor waits for the worker to stop; a worker that is still inside the
    // device's driver then is left behind, so that the program can end.
    void set_shutdown_wait(std::chrono::milliseconds wait) { shutdown_wait_ = wait; }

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
        bool image = false;  // the page is handed over as a picture
        PageMemoryProvider memory;
    };
    struct Outcome {
        PictureBytes page;
        int width = 0;
        int height = 0;
        QString reason;  // set when the acquisition failed
        QImage image;    // the page, when handed over as a picture

        static Outcome failure(QString why) {
            Outcome o;
            o.reason = std::move(why);
            return o;
        }
    };

    // What the worker shares with this object. It lives as long as either of them: a worker
    // left behind in a hung driver keeps it after the scanner is gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> queue;
        std::deque<std::function<void()>> calls;  // other SANE work, before queued scans
        quint64 running_id = 0;
        void* active_handle = nullptr;  // the open device of the running job
        bool stopping = false;
        SaneScanner* owner = nullptr;                          // where results go; null once the scanner is gone
        std::map<std::string, ResolutionChoices> resolutions;  // learnt per device

        std::atomic<bool> abandon_running{false};
        std::atomic<quint64> watched_id{0};
        std::atomic<std::int64_t> last_progress{0};  // steady-clock nanoseconds
    };

    static void worker_loop(const std::shared_ptr<Shared>& shared);
    static Outcome run_job(Shared& shared, const Job& job);
    static Outcome scan_open_device(Shared& shared, void* handle, const Job& job);
    static void post(Shared& shared, quint64 id, Outcome outcome);
    static void note_progress(Shared& shared, quint64 id);
    // Runs `call` on the worker, after whatever it is doing now, and returns when it has run.
    // With `dispatch` window events are handled meanwhile (results of scans included).
    void run_on_worker(std::function<void()> call, bool dispatch) const;
    void deliver(quint64 id, const Outcome& outcome);
    void abandon(quint64 id);
    void check_no_data();
    bool learn_resolutions(const std::string& device, ResolutionChoices* out) const;
    // The SANE name of the source acquisitions use; empty when none is chosen.
    std::string selected_device() const;

    // User-interface thread only.
    std::vector<Source> listed_;
    int current_ = 0;
    int selected_ = -1;
    std::string selected_name_;
    int x_dpi_ = 0;
    int y_dpi_ = 0;
    int pixel_type_ = pixel_colour;
    std::vector<std::pair<std::string, std::string>> extra_options_;
    quint64 next_id_ = 0;
    quint64 pending_id_ = 0;  // the acquisition whose result is awaited; 0: none
    std::chrono::milliseconds no_data_timeout_{60000};
    std::chrono::milliseconds shutdown_wait_{1500};
    bool hand_over_images_ = false;
    PageMemoryProvider page_memory_;
    QTimer watchdog_;

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::future<void> worker_done_;
    std::thread worker_;
};

}  // namespace varudo
