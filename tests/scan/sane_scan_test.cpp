// The window over SANE's virtual test devices, scanning through the scanner helper: a real
// page lands on the preview, a jammed copy is reported and abandoned while the next copy
// prints, and drivers that crash or hang cost one failed scan and nothing else.
#include <signal.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <thread>

#include "helper_window.h"
#include "scan_window.h"
#include "support/sane_test_backend.h"

namespace varudo::test {
namespace {

// A started window whose device is the scanner helper over SANE (made after the test
// configuration); with `fault_devices`, the tests' faulty drivers are listed as well.
struct SaneWindow : HelperWindow {
    SaneTestBackend backend;

    explicit SaneWindow(bool fault_devices = false)
        : HelperWindow(QStringLiteral(VARUDO_BINARY_DIR "/varudo-scanner")), backend({}, fault_devices) {
        // Both virtual devices share one name; the stored one picks the second.
        w->write_setting(QStringLiteral("默认机器"), QStringLiteral("Noname frontend-tester"));
        w->controls().refresh_button->click();
        w->controls().resolution_edit->setText(QStringLiteral("25"));
        w->controls().colour_mode_box->setCurrentIndex(w->controls().colour_mode_box->findText(QStringLiteral("彩色")));
    }
    ~SaneWindow() { end(); }
    void choose(const char* label) {
        w->controls().device_box->setCurrentIndex(w->controls().device_box->findText(QString::fromUtf8(label)));
    }
};

bool process_exists(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

constexpr MainToolbarButton kScanButton = MainToolbarButton::scan;

TEST(SaneScan, RealPageLandsOnThePreviewAndTheThumbnail) {
    SaneWindow s;
    ASSERT_TRUE(s.backend.ok());
    ASSERT_EQ(s.w->controls().device_box->count(), 2);
    EXPECT_EQ(s.w->controls().device_box->currentIndex(), 1);

    s.w->controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    const ScanOutcome out = wait_for_scan(*s.scanner);
    ASSERT_TRUE(out.arrived) << out.reason.toStdString();
    const QImage page = load_picture(out.page);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(s.w->controls().preview_canvas->image(), page);
    EXPECT_EQ(load_picture(s.w->controls().thumbnail_box->picture()), page);
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
    EXPECT_EQ(s.w->scan_session().job.acquisition_pending, 0);
}

TEST(SaneScan, JammedCopyIsReportedAndTheNextCopyPrints) {
    SaneWindow s;
    ASSERT_TRUE(s.backend.ok());
    // The virtual device keeps its options from scan to scan; it sends from a thread that it
    // stops safely only while that thread waits between pieces, hence data awaited through
    // select, a pause after every piece and a page larger than a pipe holds.
    s.scanner->set_extra_options({{"read-return-value", "SANE_STATUS_JAMMED"},
                                  {"select-fd", "yes"},
                                  {"non-blocking", "yes"},
                                  {"read-delay", "yes"},
                                  {"read-delay-duration", "200000"},
                                  {"br-x", "200"},
                                  {"br-y", "200"}});
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::copy)]->trigger();
    const ScanOutcome failed = wait_for_scan(*s.scanner);
    ASSERT_TRUE(failed.failed);
    ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("扫描失败：扫描仪卡纸"));
    EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(s.w->scan_session().job.copy_pending, 0);
    EXPECT_TRUE(s.tp.printer.jobs.empty());
    EXPECT_TRUE(s.w->isEnabled());

    s.scanner->set_extra_options({{"read-return-value", "Default"}, {"read-delay", "no"}});
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::copy)]->trigger();
    const ScanOutcome out = wait_for_scan(*s.scanner);
    ASSERT_TRUE(out.arrived) << out.reason.toStdString();
    ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
    ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
    EXPECT_EQ(s.tp.printer.jobs[0].pictures[0], load_picture(out.page));
    EXPECT_EQ(s.tp.dialogs.messages.size(), 1u);
}

// 刷新 pressed again, and 普通扫描 pressed, while a slow listing (a backend searching the
// network) waits: each gets its own answer. The first 刷新 still fills the box, with the
// remembered device chosen again, and runs no device check; the scan lands on the preview.
TEST(SaneScan, RefreshAgainAndAScanDuringASlowListing) {
    qputenv("VARUDO_FAULTY_LIST_DELAY_MS", "700");
    SaneWindow s(true);
    qunsetenv("VARUDO_FAULTY_LIST_DELAY_MS");
    ASSERT_TRUE(s.backend.ok());
    s.scanner->set_no_data_timeout(std::chrono::milliseconds(3000));
    QComboBox* box = s.w->controls().device_box;
    ASSERT_EQ(box->count(), 6);
    const int chosen = box->currentIndex();
    ASSERT_EQ(box->currentText(), QStringLiteral("Noname frontend-tester"));
    for (const MainToolbarButton* scan : {static_cast<const MainToolbarButton*>(nullptr), &kScanButton}) {
        SCOPED_TRACE(scan ? "普通扫描 meanwhile" : "刷新 again meanwhile");
        const pid_t helper = s.scanner->helper_pid();
        ScanOutcome page;
        QObject context;
        record_pages(*s.scanner, context, &page);
        int inner_count = -1;
        QTimer::singleShot(200, &context, [&] {
            if (scan) {
                s.w->controls().toolbar_actions[size_t(*scan)]->trigger();
            } else {
                s.w->controls().refresh_button->click();
                inner_count = box->count();
            }
        });
        s.w->controls().refresh_button->click();
        EXPECT_EQ(box->count(), 6);
        EXPECT_EQ(box->currentIndex(), chosen);
        EXPECT_EQ(s.w->read_setting(QStringLiteral("默认机器")), QStringLiteral("Noname frontend-tester"));
        EXPECT_TRUE(s.tp.dialogs.messages.empty());  // no device check, no failed scan
        EXPECT_EQ(s.scanner->helper_pid(), helper);
        if (scan) {
            if (!page.arrived) page = wait_for_scan(*s.scanner);
            ASSERT_TRUE(page.arrived) << page.reason.toStdString();
            QCoreApplication::processEvents();
            EXPECT_EQ(s.w->controls().preview_canvas->image(), load_picture(page.page));
        } else {
            EXPECT_EQ(inner_count, 6);
        }
    }
}

// A driver that crashes or hangs in the middle of a scan: the scan fails with its message, the
// preview and the history keep what they held, the next scan works, and closing the window
// during another such scan ends everything at once, the helper included.
class SaneFaultyDriver : public ::testing::TestWithParam<const char*> {};

TEST_P(SaneFaultyDriver, CostsOneScanAndNothingElse) {
    SaneWindow s(true);
    ASSERT_TRUE(s.backend.ok());
    s.scanner->set_no_data_timeout(std::chrono::milliseconds(700));
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    const ScanOutcome first = wait_for_scan(*s.scanner);
    ASSERT_TRUE(first.arrived) << first.reason.toStdString();
    for (int i = 0; i < 20; ++i) {  // the page's handling finishes
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const PictureBytes thumbnail = s.w->controls().thumbnail_box->picture();
    const int history = s.w->controls().history_list->topLevelItemCount();

    s.choose(GetParam());
    ASSERT_NE(s.w->controls().device_box->currentIndex(), -1);
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    const QImage preview = s.w->controls().preview_canvas->image();  // as the start of a scan leaves it
    const ScanOutcome failed = wait_for_scan(*s.scanner, 20000);
    ASSERT_TRUE(failed.failed);
    ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("扫描失败：") + driver_stopped_reason());
    EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(s.w->controls().preview_canvas->image(), preview);
    EXPECT_TRUE(s.w->controls().thumbnail_box->picture() == thumbnail);
    EXPECT_EQ(s.w->controls().history_list->topLevelItemCount(), history);
    EXPECT_EQ(s.w->scan_session().job.acquisition_pending, 0);
    EXPECT_TRUE(s.w->isEnabled());

    s.choose("Noname frontend-tester");
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    const ScanOutcome next = wait_for_scan(*s.scanner);
    ASSERT_TRUE(next.arrived) << next.reason.toStdString();
    EXPECT_EQ(s.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(s.w->scan_session().job.acquisition_pending, 0);

    // Once more, and 关闭 while the driver is inside its fault.
    s.choose(GetParam());
    s.w->controls().toolbar_actions[size_t(MainToolbarButton::scan)]->trigger();
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t helper = s.scanner->helper_pid();
    const auto before = std::chrono::steady_clock::now();
    s.w->controls().close_action->trigger();
    QCoreApplication::processEvents();
    s.end();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(process_exists(helper));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SaneFaultyDriver,
                         ::testing::Values("Faulty crashing reader", "Faulty hanging reader", "Faulty hanging cancel"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name == "Faulty crashing reader"  ? std::string("CrashInRead")
                                    : name == "Faulty hanging reader" ? std::string("HangInRead")
                                                                      : std::string("HangInCancel");
                         });

}  // namespace
}  // namespace varudo::test
