#pragma once
// Local time and the waits during which window events keep being dispatched.
#include <QDateTime>
#include <functional>

namespace varudo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Waits `ms` milliseconds while window events are dispatched (handlers run nested inside).
    virtual void wait(int ms) = 0;
    // Handles every event pending at this moment, then returns.
    virtual void process_events() = 0;
    // Milliseconds since the system (or, here, the clock) started.
    virtual qint64 ms_since_start() const = 0;
};

class RealClock : public Clock {
public:
    QDateTime now() const override;
    void wait(int ms) override;
    void process_events() override;
    qint64 ms_since_start() const override;
};

}  // namespace varudo
