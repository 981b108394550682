/*
 * Reads time through Qt and waits by running an event loop, so handlers can run meanwhile.
 */
#include "clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace varudo {

QDateTime RealClock::now() const { return QDateTime::currentDateTime(); }

void RealClock::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A wait started by a handler inside this loop must end before this one returns.
    loop.exec();
}

void RealClock::process_events() { QCoreApplication::processEvents(); }

qint64 RealClock::ms_since_start() const {
    // The monotonic clock counts from system start.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

}  // namespace varudo
