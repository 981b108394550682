#pragma once
// The start-up probes' report: once the window is on screen and its first frame has been
// drawn, "shown" goes to standard output and the process ends at once.
#include <unistd.h>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace varudo::bench {

inline void report_when_shown(QWidget& window) {
    auto* poll = new QTimer(&window);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        poll->stop();
        // The paint that the exposure asked for runs before this.
        QTimer::singleShot(0, [] {
            const ssize_t n = ::write(STDOUT_FILENO, "shown\n", 6);
            _exit(n == 6 ? 0 : 1);
        });
    });
    poll->start();
}

}  // namespace varudo::bench
