// Jobs that end without a page, and copies without a printer: the user is told why, the
// job's flags are cleared, the window is usable, and the next scan works.
#include "scan_window.h"

namespace varudo::test {
namespace {

const QRgb W = qRgb(255, 255, 255);
const QRgb D = qRgb(20, 20, 20);

struct FailureCase {
    const char* name;
    MainToolbarButton button;
    bool first_side_arrives;  // a two-sided copy whose second side fails
    const char* reason;       // nullptr: the device delivers bytes that are no picture
    const char* message;
};

TEST(ScanFailure, FailedJobIsAbandonedWithItsReasonAndTheNextScanWorks) {
    const FailureCase cases[] = {
        {"scan, jammed", MainToolbarButton::scan, false, "扫描仪卡纸", "扫描失败：扫描仪卡纸"},
        {"scan, no data", MainToolbarButton::scan, false, "扫描仪 60 秒内没有送出数据",
         "扫描失败：扫描仪 60 秒内没有送出数据"},
        {"copy, the scanner is gone", MainToolbarButton::copy, false, "找不到扫描仪", "扫描失败：找不到扫描仪"},
        {"copy, a page that does not decode", MainToolbarButton::copy, false, nullptr,
         "扫描失败：扫描到的图像无法读取"},
        {"two-sided copy, first side", MainToolbarButton::id_copy, false, "扫描仪中没有文档",
         "扫描失败：扫描仪中没有文档"},
        {"two-sided copy, second side", MainToolbarButton::id_copy, true, "扫描仪盖板未关闭",
         "扫描失败：扫描仪盖板未关闭"},
        {"failure without a reason", MainToolbarButton::scan, false, "", "扫描失败：未知错误"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.choose_device();
        if (c.first_side_arrives) s.queue(banded_picture(8, 6, {D, W}));
        if (c.reason) {
            s.queue_failure(c.reason);
        } else {
            s.tp.scanner.results.push_back({PictureBytes("BM but no picture"), 8, 6, {}});
        }
        s.click(c.button);
        // As during a continuous pass: the failure gives the window back.
        s.w().setEnabled(false);
        s.dispatch();

        ASSERT_FALSE(s.tp.dialogs.messages.empty());
        const ScriptedDialogs::Shown& last = s.tp.dialogs.messages.back();
        EXPECT_EQ(last.text, QString::fromUtf8(c.message));
        EXPECT_EQ(last.icon, Icon::error);
        EXPECT_EQ(last.buttons, Buttons::ok);
        EXPECT_EQ(s.tp.dialogs.messages.size(), c.first_side_arrives ? 2u : 1u);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
        EXPECT_EQ(s.w().scan_session().job.number, 1);
        EXPECT_TRUE(s.w().isEnabled());
        EXPECT_TRUE(s.tp.printer.jobs.empty());

        // The next scan is a job of its own: drawn, and not printed for the abandoned copy.
        s.forget_dialogs();
        const QImage page = banded_picture(8, 6, {W, D});
        s.queue(page);
        s.click(MainToolbarButton::scan);
        s.dispatch();
        EXPECT_EQ(s.preview(), page);
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
        EXPECT_TRUE(s.tp.printer.jobs.empty());
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

// A driver's reason may be of any length: what is shown is cut to 200 characters and marked
// as cut, never inside a character; a reason of that length or shorter is shown whole.
TEST(ScanFailure, ReasonOfAnyLengthIsCutBeforeItIsShown) {
    const QString face = QString::fromUcs4(U"\U0001F600");  // two UTF-16 units
    struct Case {
        const char* name;
        QString reason;
        QString shown;
    };
    const Case cases[] = {
        {"20 MB of text", QString(20 << 20, u'x'), QString(200, u'x') + QStringLiteral("…")},
        {"a character across the cut", QString(199, u'a') + face + QStringLiteral("bc"),
         QString(199, u'a') + QStringLiteral("…")},
        {"200 characters", QString(200, u'y'), QString(200, u'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.choose_device();
        ScriptedScanner::Result failure;
        failure.reason = c.reason;
        s.tp.scanner.results.push_back(failure);
        s.click(MainToolbarButton::scan);
        s.dispatch();
        ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("扫描失败：") + c.shown);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

TEST(ScanFailure, CopyWithoutAPrinterSaysSoAndEndsAsUsual) {
    for (MainToolbarButton button : {MainToolbarButton::copy, MainToolbarButton::id_copy}) {
        SCOPED_TRACE(int(button));
        ScanWindow s;
        s.choose_device();
        s.tp.printer.available = false;
        const QImage page = banded_picture(8, 6, {D, W});
        s.queue(page);
        if (button == MainToolbarButton::id_copy) s.queue(page);
        s.click(button);
        s.dispatch();
        ASSERT_FALSE(s.tp.dialogs.messages.empty());
        EXPECT_EQ(s.tp.dialogs.messages.back().text, QStringLiteral("无法打印：没有可用的打印机"));
        EXPECT_EQ(s.tp.dialogs.messages.back().icon, Icon::error);
        EXPECT_EQ(s.tp.dialogs.messages.size(), button == MainToolbarButton::id_copy ? 2u : 1u);
        EXPECT_TRUE(s.tp.printer.jobs.empty());
        EXPECT_EQ(s.preview(), page);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
        EXPECT_EQ(s.w().scan_session().job.number, 0);

        // With the printer back, the next copy prints.
        s.tp.printer.available = true;
        s.queue(page);
        s.click(MainToolbarButton::copy);
        s.dispatch();
        EXPECT_EQ(s.tp.printer.jobs.size(), 1u);
    }
}

}  // namespace
}  // namespace varudo::test
