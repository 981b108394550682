// The scan session over the scripted device, without a window: its requests, and the pages and
// failures it passes on with what each page is for.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <vector>

#include "scan/scan_session.h"
#include "support/doubles/scripted_scanner.h"

namespace varudo {
namespace {

struct Heard {
    std::vector<PagePurpose> purposes;
    std::vector<QString> failures;
};

void listen(ScanSession& session, Heard& heard) {
    QObject::connect(&session, &ScanSession::page_arrived,
                     [&heard](const PictureBytes&, PagePurpose purpose) { heard.purposes.push_back(purpose); });
    QObject::connect(&session, &ScanSession::failed,
                     [&heard](const QString& reason) { heard.failures.push_back(reason); });
}

TEST(ScanSession, PassesEachResultOnWithThePurposeTheJobHadWhenItCame) {
    struct Case {
        const char* name;
        bool store_next_page;
        bool fails;
        std::vector<PagePurpose> purposes;
        std::vector<QString> failures;
    };
    const Case cases[] = {
        {"drawn page", false, false, {PagePurpose::show}, {}},
        {"side of a two-sided pass", true, false, {PagePurpose::keep}, {}},
        {"failed acquisition", false, true, {}, {QStringLiteral("卡纸")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedScanner device;
        device.names = {QStringLiteral("test:0"), QStringLiteral("test:1")};
        device.refresh();
        device.results.push_back(c.fails ? ScriptedScanner::Result{{}, 0, 0, QStringLiteral("卡纸")}
                                         : ScriptedScanner::page_of(4, 3, kWhite));
        ScanSession session(&device);
        Heard heard;
        listen(session, heard);
        session.job.store_next_page = c.store_next_page;

        session.acquire(1, 300, pixel_grey);
        EXPECT_EQ(device.selected, 1);
        EXPECT_EQ(device.current, 1);
        EXPECT_EQ(device.x_dpi, 300);
        EXPECT_EQ(device.y_dpi, 300);
        EXPECT_EQ(device.pixel_type, pixel_grey);
        EXPECT_EQ(device.acquisitions, 1);
        // The result comes through the event queue, as the device's own does.
        EXPECT_TRUE(heard.purposes.empty());
        QCoreApplication::processEvents();

        EXPECT_EQ(heard.purposes, c.purposes);
        EXPECT_EQ(heard.failures, c.failures);
    }
}

TEST(ScanSession, AbandonCancelsTheDeviceAndDropsTheLatePage) {
    ScriptedScanner device;
    device.names = {QStringLiteral("test:0")};
    device.refresh();
    device.results.push_back(ScriptedScanner::page_of(4, 3, kWhite));
    ScanSession session(&device);
    Heard heard;
    listen(session, heard);
    session.job.copy_pending = true;

    session.acquire(0, 150, pixel_colour);
    session.abandon();
    QCoreApplication::processEvents();

    EXPECT_EQ(device.cancels, 1);
    EXPECT_FALSE(session.job.copy_pending);
    EXPECT_EQ(session.job.number, 1);
    EXPECT_TRUE(heard.purposes.empty());
}

TEST(ScanSession, WithoutADeviceRequestsAreNotSent) {
    ScanSession session(nullptr);
    session.acquire(0, 300, pixel_colour);
    session.abandon();
    EXPECT_EQ(session.job.number, 1);
}

}  // namespace
}  // namespace varudo
