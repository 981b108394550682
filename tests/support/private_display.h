#pragma once
// A display server of the test program's own: a private Xvfb on a display number it picks
// itself (so test programs running side by side never meet), reachable through its local
// socket only, and pointer clicks and key presses sent through that server (xdotool), as a
// user's hand sends them. The machine's own display, if any, is neither used nor changed.
//
// A test program whose tests need it asks for it before main (see `request_private_display`);
// main then starts the server and connects the program's QApplication to it instead of running
// offscreen. Tests skip, with the reason, where the server cannot be started.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace varudo::test {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts the server and waits until it accepts clients. False, with error(), when it failed.
    bool start();
    // Stops the server by its process id.
    void stop();

    bool running() const { return pid_ > 0; }
    QString name() const { return name_; }  // ":N"
    QString error() const { return error_; }

private:
    int pid_ = 0;
    QString name_;
    QString error_;
};

// Called from a namespace-scope initializer of a test program that needs a display server:
// `static const bool uses_display = request_private_display();`. Returns true.
bool request_private_display();
bool private_display_requested();
// Starts the requested server and points Qt at it (called by main before the QApplication).
void start_requested_display();
// The running server of this program; nullptr when none was asked for or it did not start.
const PrivateDisplay* private_display();
// Why there is no running server, for the skip message.
QString private_display_missing_reason();

// Input through the X server. Each call returns once xdotool has sent it; false when xdotool
// failed (its message in `error`).
bool x_input(const QStringList& arguments, QString* error = nullptr);
// A left click at a global position: the pointer moves there first, then press and release.
bool x_click(QPoint global, QString* error = nullptr);
// The global position of a point of a widget's own coordinates.
QPoint global_of(const QWidget* widget, QPoint local);

// Lets events run until `done` holds or `timeout_ms` have passed; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

}  // namespace varudo::test
