// Waiting with window events dispatched, on the real clock and on the tests' clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <vector>

#include "platform/clock.h"
#include "support/doubles/scripted_clock.h"

using namespace varudo;

namespace {

// Work posted before a wait (a page that arrived, a queued result) runs inside the wait,
// in the order it was posted.
TEST(Clock, RealWaitDispatchesEventsPostedBeforeIt) {
    RealClock clock;
    std::vector<int> ran;
    QTimer::singleShot(0, qApp, [&] { ran.push_back(1); });
    QMetaObject::invokeMethod(
        qApp, [&] { ran.push_back(2); }, Qt::QueuedConnection);
    clock.wait(50);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// A handler that itself waits runs nested inside the outer wait, and both return.
TEST(Clock, RealWaitRunsNestedWaits) {
    RealClock clock;
    std::vector<int> ran;
    QTimer::singleShot(0, qApp, [&] {
        ran.push_back(1);
        QTimer::singleShot(0, qApp, [&] { ran.push_back(2); });
        clock.wait(20);
        ran.push_back(3);
    });
    clock.wait(50);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(Clock, RealProcessEventsRunsPendingWork) {
    RealClock clock;
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    clock.process_events();
    EXPECT_TRUE(ran);
}

TEST(Clock, ScriptedWaitAdvancesTimeByTheWait) {
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 59, 59));
    ScriptedClock clock(start);
    std::vector<int> numbers;
    clock.on_wait = [&](int n) { numbers.push_back(n); };
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);

    clock.wait(1000);
    EXPECT_TRUE(ran);
    EXPECT_EQ(clock.now(), start.addSecs(1));
    EXPECT_EQ(clock.now().toString(QStringLiteral("yyyyMMddHHmmss")), QStringLiteral("20250101000000"));
    clock.wait(250);
    clock.advance(750);
    EXPECT_EQ(clock.now(), start.addSecs(2));
    EXPECT_EQ(clock.ms_since_start(), 2000);
    EXPECT_EQ(clock.waits, 2);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
}

}  // namespace
