// The window over SANE's virtual test devices: a real page lands on the preview, and a
// jammed copy is reported and abandoned while the next copy prints.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "platform/scanner/sane_scanner.h"
#include "support/sane_test_backend.h"
#include "scan_window.h"

namespace varudo::test {
namespace {

// A started window whose device is the SANE scanner (made after the test configuration).
struct SaneWindow {
    TestPlatform tp;
    SaneTestBackend backend;
    std::unique_ptr<SaneScanner> scanner = std::make_unique<SaneScanner>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> w;

    SaneWindow() {
        Platform p = tp.platform();
        p.scanner = scanner.get();
        state = std::make_unique<AppState>(p);
        create_globals(*state);
        w = std::make_unique<MainWindow>(*state);
        w->show();
        tp.dialogs.messages.clear();
        // Both virtual devices share one name; the stored one picks the second.
        w->write_setting(QStringLiteral("默认机器"), QStringLiteral("Noname frontend-tester"));
        w->button1->click();
        w->edit1->setText(QStringLiteral("25"));
        w->combo2->setCurrentIndex(w->combo2->findText(QStringLiteral("彩色")));
    }
    ~SaneWindow() {
        w.reset();
        release_globals(*state);
    }
};

TEST(SaneScan, RealPageLandsOnThePreviewAndTheThumbnail) {
    SaneWindow s;
    ASSERT_TRUE(s.backend.ok());
    ASSERT_EQ(s.w->combo1->count(), 2);
    EXPECT_EQ(s.w->combo1->currentIndex(), 1);

    s.w->toolbar_actions[0]->trigger();
    const ScanOutcome out = wait_for_scan(*s.scanner);
    ASSERT_TRUE(out.arrived) << out.reason.toStdString();
    const QImage page = load_picture(out.page);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(s.w->canvas1->image(), page);
    EXPECT_EQ(load_picture(s.w->picbox2->picture()), page);
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
    EXPECT_EQ(s.state->acquisition_pending, 0);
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
    s.w->toolbar_actions[1]->trigger();
    const ScanOutcome failed = wait_for_scan(*s.scanner);
    ASSERT_TRUE(failed.failed);
    ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("扫描失败：扫描仪卡纸"));
    EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(s.state->copy_pending, 0);
    EXPECT_TRUE(s.tp.printer.jobs.empty());
    EXPECT_TRUE(s.w->isEnabled());

    s.scanner->set_extra_options({{"read-return-value", "Default"}, {"read-delay", "no"}});
    s.w->toolbar_actions[1]->trigger();
    const ScanOutcome out = wait_for_scan(*s.scanner);
    ASSERT_TRUE(out.arrived) << out.reason.toStdString();
    ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
    ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
    EXPECT_EQ(s.tp.printer.jobs[0].pictures[0], load_picture(out.page));
    EXPECT_EQ(s.tp.dialogs.messages.size(), 1u);
}

}  // namespace
}  // namespace varudo::test
