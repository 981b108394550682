// The window over a scanner helper that sends what a misbehaving driver or a broken helper
// would: sizes that do not match the page, headers that announce gigabytes, endless reasons,
// messages of no kind, a helper that ends in the middle of a header. Each scan ends with the
// page drawn at its own size or with a failure message, and the next scan works.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

#include "helper_window.h"
#include "platform/scanner/scanner_link.h"
#include "scan_window.h"

namespace varudo::test {
namespace {

const QRgb W = qRgb(255, 255, 255);
const QRgb D = qRgb(20, 20, 20);
const QRgb C = qRgb(200, 30, 90);

// A started window whose scanner is the scripted helper; what the helper answers to the
// next acquisition is set by `script`.
struct HostileHelperWindow : HelperWindow {
    QTemporaryDir dir;

    HostileHelperWindow() : HelperWindow(QStringLiteral(VARUDO_BINARY_DIR "/tests/varudo-scripted-helper")) {
        qputenv("VARUDO_SCRIPTED_HELPER_DIR", QFile::encodeName(dir.path()));
        scanner->set_no_data_timeout(std::chrono::milliseconds(1500));
        w->controls().refresh_button->click();
        w->controls().device_box->setCurrentIndex(0);
        tp.dialogs.messages.clear();
    }
    // The scripted helper's folder goes after the helper.
    ~HostileHelperWindow() { end(); }
    void script(const QByteArray& words, const QByteArray& page = {}) {
        for (const auto& [name, bytes] : {std::pair{"script", words}, std::pair{"page", page}}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }
    // 普通复印 pressed (so that what is drawn is printed too); returns when the page was
    // drawn or the failure told.
    void copy() {
        w->controls().toolbar_actions[size_t(MainToolbarButton::copy)]->trigger();
        QElapsedTimer t;
        t.start();
        while (tp.dialogs.messages.empty() && tp.printer.jobs.empty() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    }
};

TEST(HostileHelper, EveryPageIsDrawnAtItsOwnSizeOrTheScanFailsWithAMessage) {
    const QImage page = banded_picture(300, 200, {W, D, C});
    const PictureBytes bmp = encode_bmp24(page);
    const QByteArray stopped = (QStringLiteral("扫描失败：") + driver_stopped_reason()).toUtf8();
    const QByteArray largest = QByteArray::number(kMaxPictureFileBytes);
    struct Case {
        const char* name;
        QByteArray script;
        PictureBytes bytes;
        bool overlay;
        QByteArray message;  // empty: the page is drawn
        int within_ms;       // the scan's end comes within this time
    };
    const Case cases[] = {
        {"100000 x 100000 announced, overlay", "page 100000 100000", bmp, true, {}, 5000},
        {"30000 x 30000 announced, overlay", "page 30000 30000", bmp, true, {}, 5000},
        {"100000 x 100000 announced, plain", "page 100000 100000", bmp, false, {}, 5000},
        {"2 x 2 announced", "page 2 2", bmp, false, {}, 5000},
        {"header and page in pieces, with pauses", "pieces 300 200", bmp, false, {}, 5000},
        {"bytes that are no picture", "page 300 200", "BM and nothing", false, "扫描失败：扫描到的图像无法读取", 5000},
        // Refused at its header, not after the time without data.
        {"a page of 2 GiB announced", "announce 2147483648", {}, false, stopped, 1000},
        {"the largest page announced, nothing sent", "announce " + largest, {}, false, stopped, 5000},
        {"a reason of 20 MB",
         "reason 20971520",
         {},
         false,
         (QStringLiteral("扫描失败：") + QString(200, u'x') + QStringLiteral("…")).toUtf8(),
         5000},
        {"a message of no kind", "kind 99", {}, false, stopped, 1000},
        {"a request's kind from the helper", "kind 3", {}, false, stopped, 1000},
        {"half a header, and the helper ends", "half-header", {}, false, stopped, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileHelperWindow s;
        s.state->colour_tolerance = 20;
        s.w->controls().overlay_check->setChecked(c.overlay);
        s.w->controls().transparent_colour_picker->set_colour(colour_rgb(0, 0, 255));
        s.script(c.script, c.bytes);
        QElapsedTimer t;
        t.start();
        s.copy();
        EXPECT_LT(t.elapsed(), c.within_ms);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(s.tp.dialogs.messages.empty());
            EXPECT_EQ(s.w->controls().preview_canvas->image().size(), page.size());
            if (!c.overlay) EXPECT_EQ(s.w->controls().preview_canvas->image(), page);
            ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
            ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
            EXPECT_EQ(s.tp.printer.jobs[0].pictures[0].size(), page.size());
        } else {
            ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
            EXPECT_EQ(s.tp.dialogs.messages[0].text, QString::fromUtf8(c.message));
            EXPECT_TRUE(s.tp.printer.jobs.empty());
        }
        EXPECT_EQ(s.w->scan_session().job.copy_pending, 0);

        // The next scan works, with a new helper where the last one was ended.
        s.tp.dialogs.messages.clear();
        s.tp.printer.jobs.clear();
        s.w->controls().overlay_check->setChecked(false);
        const QImage next = banded_picture(40, 30, {D, W});
        s.script("page 40 30", encode_bmp24(next));
        s.copy();
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
        EXPECT_EQ(s.w->controls().preview_canvas->image(), next);
    }
}

}  // namespace
}  // namespace varudo::test
