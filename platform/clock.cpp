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
    loop.exec();
}

void RealClock::process_events() { QCoreApplication::processEvents(); }

qint64 RealClock::ms_since_start() const {
    // The monotonic clock counts from system start.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

ScriptedClock::ScriptedClock(QDateTime start) : now_(std::move(start)) {}

void ScriptedClock::advance(qint64 ms) {
    now_ = now_.addMSecs(ms);
    elapsed_ += ms;
}

void ScriptedClock::wait(int ms) {
    ++waits;
    if (waits > max_waits) {
        std::fprintf(stderr, "ScriptedClock: more than %d waits, giving up\n", max_waits);
        std::abort();
    }
    if (on_wait) on_wait(waits);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, dispatch_ms);
    advance(ms);
}

void ScriptedClock::process_events() {
    ++event_rounds;
    QCoreApplication::processEvents();
}

}  // namespace varudo
