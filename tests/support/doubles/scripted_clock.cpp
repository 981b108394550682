#include "scripted_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>

namespace varudo {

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
    // The hook runs before dispatch, so events it posts can be handled in this same wait; both
    // still see the time from before the wait, as advance() comes last.
    if (on_wait) on_wait(waits);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, dispatch_ms);
    advance(ms);
}

void ScriptedClock::process_events() {
    ++event_rounds;
    if (on_process_events) on_process_events(event_rounds);
    QCoreApplication::processEvents();
}

}  // namespace varudo
