// The global state at rest, the waits that keep events dispatched, and numbers from texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <limits>

#include "app/app_state.h"
#include "platform/clock.h"
#include "platform/text_number.h"
#include "scan/scan_session.h"
#include "support/test_platform.h"

namespace varudo::test {
namespace {

TEST(State, NewStateHasEveryFlagAtZero) {
    TestPlatform tp;
    AppState s(tp.platform());
    const ScanSession session(tp.platform().scanner);
    const ScanJob& j = session.job;
    for (bool flag : {j.batch_mode, j.acquisition_pending, j.continuous_id_scan, j.id_copy_first_side, j.copy_pending,
                      j.store_next_page, j.id_copy_second_side})
        EXPECT_FALSE(flag);
    EXPECT_EQ(j.number, 0);
    EXPECT_EQ(s.colour_tolerance, 0);
    EXPECT_TRUE(session.stored_page.isNull());
    EXPECT_TRUE(s.rotation_fill.isEmpty());
    EXPECT_EQ(s.debug_log_file, nullptr);
}

// The waiting loop of the scan jobs: test the flag, then wait one second with events
// dispatched; an event posted before the wait clears the flag inside it.
TEST(State, WaitDispatchesAPostedEvent) {
    RealClock clock;
    int flag = 1;
    int waits = 0;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&flag] { flag = 0; }, Qt::QueuedConnection);
    while (flag != 0) {
        clock.wait(1000);
        ++waits;
    }
    EXPECT_EQ(waits, 1);
    // A flag that is clear already causes no wait at all.
    while (flag != 0) {
        clock.wait(1000);
        ++waits;
    }
    EXPECT_EQ(waits, 1);
}

TEST(State, WaitRunsTimersAndNestedWaits) {
    RealClock clock;
    std::vector<int> order;
    QTimer::singleShot(0, [&] {
        order.push_back(1);
        clock.wait(10);  // a handler that waits itself, inside the outer wait
        order.push_back(3);
    });
    QTimer::singleShot(5, [&] { order.push_back(2); });
    clock.wait(50);
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
}

TEST(TextNumber, ConvertsAsTheProgramDoesEverywhere) {
    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    const std::vector<std::pair<QString, int>> cases = {
        {"", 0},
        {"0", 0},
        {"12", 12},
        {"  42", 42},
        {"12abc", 12},
        {"abc", 0},
        {"-7", -7},
        {"+8", 8},
        {"- 7", 0},
        {"3.9", 3},
        {"2147483647", max},
        {"2147483648", max},
        {"99999999999999999999999", max},
        {"-2147483648", min},
        {"-99999999999999999999", min},
        {"\xEF\xBC\x91", 0},  // a full-width digit is not a digit
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(text_to_int(text), value) << text.toStdString();
}

TEST(TextNumber, RealsAreTruncatedTowardZero) {
    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    const std::vector<std::pair<QString, int>> cases = {
        {"", 0},        {"16777215", 16777215},
        {"255.9", 255}, {"-255.9", -255},
        {"1e3", 1000},  {"1e", 1},
        {"1.5e1x", 15}, {".5", 0},
        {"abc", 0},     {"-16777215", -16777215},
        {"1e300", max}, {"-1e300", min},
        {"1e-300", 0},  {"1e99999", max},
        {"nan", 0},     {"inf", 0},
        {" 7.2", 7},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(truncate_to_int(text_to_real(text)), value) << text.toStdString();
}

}  // namespace
}  // namespace varudo::test
