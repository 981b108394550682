#pragma once
// The scanning device as the window uses it: SANE runs in a helper process of the program's
// own ("varudo-scanner"), so that a driver that crashes or hangs ends or freezes only the
// helper. The helper is started on first use and again after every fault, and never outlives
// this object.
#include <sys/types.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner.h"
#include "platform/scanner/scanner_link.h"

namespace varudo {

// The reason a scan fails with when the helper has crashed or stopped answering.
QString driver_stopped_reason();

class HelperScanner : public ScannerDevice {
    Q_OBJECT
public:
    // `helper_program`: the path of the helper, normally next to the program.
    explicit HelperScanner(QString helper_program, QObject* parent = nullptr);
    ~HelperScanner() override;

    void refresh() override;
    int device_count() const override { return int(listed_.size()); }
    void set_current_device(int index) override { current_ = index; }
    int current_device() const override { return current_; }
    QString current_device_name() const override;
    void select(DeviceOption option, int index) override;
    void set_x_resolution(int dpi) override { x_dpi_ = dpi; }
    int x_resolution() const override;
    void set_y_resolution(int dpi) override { y_dpi_ = dpi; }
    void set_pixel_type(int type) override { pixel_type_ = type; }
    void acquire(DeviceOption option) override;
    void cancel() override;

    // The SANE name of a listed source; empty outside the list.
    QString device_name_at(int index) const;
    // SANE options set on every later scan after mode and resolution (name, value as text).
    void set_extra_options(std::vector<std::pair<std::string, std::string>> options) {
        extra_options_ = std::move(options);
    }
    // How long a scan (or a device listing) may go without a sign from the helper before the
    // helper is ended and the scan fails.
    void set_no_data_timeout(std::chrono::milliseconds timeout);

    // The helper's process id while it runs, else 0.
    pid_t helper_pid() const { return pid_; }
    // The helper has no scan to finish, abandoned ones included.
    bool helper_idle() const { return helper_job_ == 0 && cancel_job_ == 0; }

private:
    struct Source {
        std::string sane_name;
        QString label;
    };

    bool ensure_helper() const;
    // Ends the helper: at once when `kill_now`, else it is given a moment to end by itself.
    void stop_helper(bool kill_now) const;
    void on_readable() const;
    void handle_message(link::Message message) const;
    // The helper has gone: the scan under way fails.
    void helper_lost() const;
    // Sends a request and waits for its answer, of that kind, with window events dispatched
    // (`dispatch`) or not; false when the helper went or did not answer in time, or when the
    // program's end ended the wait (then `interrupted` is set).
    bool request(link::Kind kind, const QByteArray& payload, link::Kind answer, bool dispatch, link::Header* header,
                 QByteArray* reply, bool* interrupted = nullptr) const;
    void post_failure(quint64 id, const QString& reason) const;
    void deliver_page(quint64 id, const QImage& page);
    void deliver_failure(quint64 id, const QString& reason);
    void check_no_data();
    // Waits (without window events) for the helper to let go of the cancelled job, and ends
    // the helper when it does not do so in time.
    void settle_cancel() const;
    // The cancelled job was not let go of in time: the helper is stuck in the driver.
    void check_cancel() const;

    QString program_;
    std::vector<Source> listed_;
    int current_ = 0;
    int selected_ = -1;
    int x_dpi_ = 0;
    int y_dpi_ = 0;
    int pixel_type_ = pixel_colour;
    std::vector<std::pair<std::string, std::string>> extra_options_;
    std::chrono::milliseconds no_data_timeout_{60000};
    QTimer watchdog_;

    // The helper and the stream from it; changed by const requests too.
    mutable pid_t pid_ = 0;
    mutable int fd_ = -1;
    mutable QSocketNotifier* notifier_ = nullptr;  // a child of this object
    mutable link::FrameReader reader_{link::FrameReader::From::helper};
    mutable QElapsedTimer last_sign_;  // since the helper last sent anything
    // The requests waiting for their answers, the innermost last: a request made while
    // another waits (刷新 pressed again, a scan started meanwhile) waits inside that wait,
    // and each wait ends on its own answer only.
    struct Waiter;
    mutable std::vector<Waiter*> waiters_;

    mutable quint64 next_id_ = 0;
    mutable quint64 pending_id_ = 0;  // the acquisition whose result is awaited; 0: none
    mutable quint64 helper_job_ = 0;  // the last acquisition the helper is still working on
    mutable quint64 cancel_job_ = 0;  // the cancelled job the helper has not let go of yet
    mutable QTimer cancel_timer_;
};

}  // namespace varudo
