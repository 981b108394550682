#pragma once
// The clock of the tests.
#include <QDateTime>
#include <functional>

#include "platform/clock.h"

namespace varudo {

// A clock for tests: time moves only when told to or when a wait runs, and a wait
// does not sleep its full length. Pending events (queued results of worker threads
// included) are dispatched in every wait, for at most `dispatch_ms` of real time.
class ScriptedClock : public Clock {
public:
    explicit ScriptedClock(QDateTime start = QDateTime(QDate(2024, 1, 5), QTime(9, 3, 7)));
    QDateTime now() const override { return now_; }
    void wait(int ms) override;
    void process_events() override;
    qint64 ms_since_start() const override { return elapsed_; }

    void set_now(const QDateTime& t) { now_ = t; }
    void advance(qint64 ms);

    int waits = 0;
    int event_rounds = 0;
    int dispatch_ms = 20;
    // Runs at the start of every wait, with the number of that wait (1, 2, ...).
    std::function<void(int)> on_wait;
    // Runs at the start of every process_events, with the number of that round (1, 2, ...),
    // as a click dispatched there would.
    std::function<void(int)> on_process_events;
    // A wait beyond this many fails the test run instead of hanging it.
    int max_waits = 100000;

private:
    QDateTime now_;
    qint64 elapsed_ = 0;
};

}  // namespace varudo
