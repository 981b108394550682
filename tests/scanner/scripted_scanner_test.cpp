// The scripted scanner that stands in for the device in the program's tests.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "platform/bmp.h"
#include "platform/scanner.h"
#include "support/doubles/scripted_scanner.h"
#include "support/sane_test_backend.h"

namespace varudo {
namespace {

using test::wait_for_scan;

TEST(ScriptedScanner, DeliversQueuedResultsInOrderThroughTheEventQueue) {
    ScriptedScanner s;
    s.names = {QStringLiteral("A"), QStringLiteral("B")};
    // Until refresh() runs, names is only a script; the scanner reports no devices from it.
    EXPECT_EQ(s.device_count(), 0);  // nothing until the first refresh
    s.refresh();
    ASSERT_EQ(s.device_count(), 2);
    s.set_current_device(1);
    EXPECT_EQ(s.current_device_name(), QStringLiteral("B"));
    // Index 2 is one past the two names, and the current name then reads as empty.
    s.set_current_device(2);
    EXPECT_EQ(s.current_device_name(), QString());

    s.results.push_back(ScriptedScanner::page_of(3, 2, colour_rgb(10, 20, 30)));
    s.results.push_back({{}, 0, 0, QStringLiteral("扫描仪卡纸")});
    s.select(DeviceOption::off, 1);
    s.acquire(DeviceOption::off);
    const auto page = wait_for_scan(s, 5000);
    ASSERT_TRUE(page.arrived);
    EXPECT_EQ(page.width, 3);
    EXPECT_EQ(page.height, 2);
    // Pixel (2, 1) is the far corner of the 3 by 2 page, so reading it shows that the whole area
    // was filled.
    EXPECT_EQ(load_picture(page.page).pixel(2, 1), qRgb(10, 20, 30));

    s.acquire(DeviceOption::off);
    const auto jam = wait_for_scan(s, 5000);
    EXPECT_TRUE(jam.failed);
    EXPECT_EQ(jam.reason, QStringLiteral("扫描仪卡纸"));

    s.acquire(DeviceOption::off);  // nothing queued any more
    EXPECT_TRUE(wait_for_scan(s, 5000).failed);
    // One select() serves all three acquisitions, and the failed ones are recorded with source 1
    // as well.
    EXPECT_EQ(s.acquired_with_source, (std::vector<int>{1, 1, 1}));
}

TEST(ScriptedScanner, HeldAcquisitionIsDroppedWhenCancelled) {
    ScriptedScanner s;
    // With hold set, acquire() leaves the result waiting until deliver() posts it, which gives the
    // test a point at which to cancel.
    s.hold = true;
    // The widths differ, 1 and 2, so that the later width check can tell which of the two results
    // was taken.
    s.results.push_back(ScriptedScanner::page_of(1, 1, kWhite));
    s.results.push_back(ScriptedScanner::page_of(2, 2, kWhite));
    int events = 0;
    QObject::connect(&s, &ScannerDevice::picture_arrived, [&] { ++events; });
    s.acquire(DeviceOption::off);
    s.deliver();
    s.cancel();  // after posting, before dispatch
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 0);

    s.acquire(DeviceOption::off);
    s.deliver();
    const auto page = wait_for_scan(s, 5000);
    ASSERT_TRUE(page.arrived);
    EXPECT_EQ(page.width, 1);  // the dropped result was never taken from the queue
}

}  // namespace
}  // namespace varudo
