// The window over a scanner helper that sends what a misbehaving driver or a broken helper
// would: sizes that its memory does not hold, memory that is not sealed or is no memory,
// headers that announce gigabytes, endless reasons, messages of no kind, a helper that ends in
// the middle of a header. Each scan ends with the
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

// The rows of a picture as a device sends them: red, green and blue bytes, `pad` bytes more a row.
QByteArray rows_of(const QImage& picture, int pad = 0) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray rows;
    for (int y = 0; y < rgb.height(); ++y)
        rows += QByteArray(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3) + QByteArray(pad, 'p');
    return rows;
}

TEST(HostileHelper, EveryPageIsDrawnAtItsOwnSizeOrTheScanFailsWithAMessage) {
    const QImage page = banded_picture(300, 200, {W, D, C});
    const QByteArray rows = rows_of(page), padded = rows_of(page, 4);
    const QByteArray stopped = (QStringLiteral("扫描失败：") + driver_stopped_reason()).toUtf8();
    const QByteArray unreadable = "扫描失败：扫描到的图像无法读取";
    const QByteArray largest = QByteArray::number(kMaxPictureFileBytes);
    struct Case {
        const char* name;
        QByteArray script;
        QByteArray bytes;
        bool overlay;
        QByteArray message;  // empty: the page is drawn
        int within_ms;       // the scan's end comes within this time
    };
    const Case cases[] = {
        {"a page, overlay", "page 300 200 900", rows, true, {}, 5000},
        {"a page, plain", "page 300 200 900", rows, false, {}, 5000},
        {"rows padded", "page 300 200 904", padded, false, {}, 5000},
        {"the message in pieces, with pauses", "page 300 200 900 pieces", rows, false, {}, 5000},
        {"more rows announced than the memory holds", "page 300 201 900", rows, false, unreadable, 5000},
        {"rows shorter than their pixels", "page 300 200 899", rows, false, unreadable, 5000},
        {"rows padded beyond reason", "page 1 200 900", rows, false, unreadable, 5000},
        {"memory whose size could change", "page 300 200 900 unsealed", rows, false, unreadable, 5000},
        {"a pipe in place of the memory", "page 300 200 900 not-memory", rows, false, unreadable, 5000},
        {"wider than the window draws", "page 100001 2 300003", rows, false, "扫描失败：扫描到的图像太大，无法显示",
         5000},
        // Refused at its header, not after the time without data.
        {"a page without its memory", "page 300 200 900 no-memory", rows, false, stopped, 1000},
        {"a page of 2 GiB announced", "announce 2147483648", {}, false, stopped, 1000},
        {"the largest page announced, nothing sent", "announce " + largest, {}, false, stopped, 1000},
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
        s.script("page 40 30 120", rows_of(next));
        s.copy();
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
        EXPECT_EQ(s.w->controls().preview_canvas->image(), next);
    }
}

}  // namespace
}  // namespace varudo::test
