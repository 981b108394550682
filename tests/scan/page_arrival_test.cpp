// A page arriving: the four drawing modes and what each leaves on the preview, in the
// thumbnail and in a copy; stored pages; copies and their orientation; two-sided copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileInfo>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "scan_window.h"

namespace varudo::test {
namespace {

// Distances here are sums of the three channel differences, measured against the tolerance of 20
// that the recolouring tests set. NW and NK lie 15 from white and black and NC lies 9 from C, so
// each counts as near; D lies 60 from black and farther still from C and white, so it stays as it
// is. Changing a value can carry a band across the tolerance and alter the expected lists.
const QRgb W = qRgb(255, 255, 255);
const QRgb NW = qRgb(250, 250, 250);  // 15 from white
const QRgb C = qRgb(200, 30, 90);     // the overlay colour
const QRgb NC = qRgb(205, 34, 90);    // 9 from it
const QRgb D = qRgb(20, 20, 20);
const QRgb K = qRgb(0, 0, 0);
const QRgb NK = qRgb(5, 5, 5);     // 15 from black
const QRgb P = qRgb(0, 0, 255);    // what earlier pages left on the preview
const QRgb G = qRgb(0, 160, 0);    // the background picture
const QRgb M = qRgb(255, 0, 255);  // the thumbnail before the page

// Converted channel by channel, so the tests don't depend on how QRgb and Colour order their
// bytes.
Colour colour_of(QRgb c) { return colour_rgb(qRed(c), qGreen(c), qBlue(c)); }

// The three lists name the same bands in the same order: as they arrive, as the preview shows them
// and as the copy prints them. A band that the mode leaves out shows what lay beneath it, P from
// the earlier page or G from the background, so preview and printed can differ.
struct ModeCase {
    const char* name;
    bool two_sided;
    bool overlay;
    QRgb overlay_colour;
    bool background;
    std::vector<QRgb> page;
    std::vector<QRgb> preview;
    bool thumbnail_follows;  // false: the thumbnail is left as it was
    std::vector<QRgb> printed;
};

TEST(PageArrival, EachDrawingModeDrawsThumbnailsAndCopiesItsOwnPicture) {
    const std::vector<QRgb> page = {W, NW, NC, D};
    const ModeCase cases[] = {
        {"plain", false, false, C, false, page, {W, NW, NC, D}, true, {W, NW, NC, D}},
        {"overlay: near C made C and left out; the copy is the recoloured page alone",
         false,
         true,
         C,
         false,
         page,
         {W, NW, P, D},
         true,
         {W, NW, C, D}},
        {"overlay in black: black left out like any chosen colour",
         false,
         true,
         K,
         false,
         {W, NK, NC, K},
         {W, P, NC, P},
         true,
         {W, K, NC, K}},
        {"background: near white made white and left out over the stretched background",
         false,
         false,
         C,
         true,
         page,
         {G, G, NC, D},
         false,
         {G, G, NC, D}},
        {"overlay wins over the background", false, true, C, true, page, {W, NW, P, D}, true, {W, NW, C, D}},
        {"two-sided copy: white left out, nothing recoloured",
         true,
         false,
         C,
         false,
         page,
         {P, NW, NC, D},
         true,
         {W, NW, NC, D}},
        {"two-sided copy wins over overlay and background",
         true,
         true,
         C,
         true,
         page,
         {P, NW, NC, D},
         true,
         {W, NW, NC, D}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.state->colour_tolerance = 20;
        s.set_overlay(c.overlay, colour_of(c.overlay_colour));
        if (c.background) {
            // Another size and shape than the page: it is stretched to the page.
            const QString file = s.tp.path_of(QStringLiteral("背景 1.png"));
            ASSERT_TRUE(banded_picture(3, 5, {G}).save(file));
            s.w().controls().background_edit->setText(file);
        }
        s.paint_preview(banded_picture(8, 6, {P}));
        const PictureBytes before = encode_bmp24(banded_picture(4, 4, {M}));
        s.w().controls().thumbnail_box->set_picture(before);
        // Observed as a copy, which prints the handler's picture; in the two-sided mode as
        // the nested second side.
        s.w().scan_session().job.copy_pending = true;
        s.w().scan_session().job.id_copy_second_side = c.two_sided;

        const QImage arriving = banded_picture(8, 6, c.page);
        const PictureBytes bytes = encode_bmp24(arriving);
        s.w().on_picture_arrived(bytes, 8, 6);

        EXPECT_EQ(bytes, encode_bmp24(arriving));  // the page itself is not changed
        ASSERT_EQ(s.preview().size(), QSize(8, 6));
        EXPECT_EQ(bands_of(s.preview(), 4), c.preview);
        if (c.thumbnail_follows) {
            EXPECT_EQ(s.thumbnail(), s.preview());
        } else {
            EXPECT_EQ(s.w().controls().thumbnail_box->picture(), before);
        }
        ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
        ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
        EXPECT_EQ(bands_of(s.tp.printer.jobs[0].pictures[0], 4), c.printed);
        EXPECT_TRUE(s.tp.printer.jobs[0].ended);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
    }
}

TEST(PageArrival, PlainScanDrawsThePageWritesItsLineAndLeavesEveryFlagClear) {
    ScanWindow s;
    s.choose_device();
    s.switch_debug_on();
    // The old preview is small and of one colour, so the comparison with the page fails if the
    // preview keeps its size or any of its old pixels.
    s.paint_preview(banded_picture(8, 6, {P}));
    // Larger than the view, so that it can be scrolled.
    const QImage page = banded_picture(1000, 900, {W, NW, NC, D});
    s.queue(page);
    s.click(MainToolbarButton::scan);
    s.dispatch();
    EXPECT_EQ(s.preview(), page);
    EXPECT_EQ(s.thumbnail(), page);
    EXPECT_TRUE(s.tp.printer.jobs.empty());
    EXPECT_EQ(s.flags(), kAllFlagsClear);
    EXPECT_EQ(s.debug_messages(), (QStringList{QStringLiteral("   操作按键 【 0 】"),
                                               QStringLiteral("   获取到图像 宽度【 1000 】  高度【 900 】")}));
    // These two checks make sure that the picture really exceeds the view; otherwise the maxima
    // below would have nothing to measure. A scroll maximum is the picture's length less the
    // bar's, so a bar 600 high would give 900 - 600 = 300, which brings the last row just into
    // view.
    ASSERT_LT(s.w().controls().preview_vscroll->height(), 900);
    ASSERT_LT(s.w().controls().preview_hscroll->width(), 1000);
    EXPECT_EQ(s.w().controls().preview_vscroll->maximum(), 900 - s.w().controls().preview_vscroll->height());
    EXPECT_EQ(s.w().controls().preview_hscroll->maximum(), 1000 - s.w().controls().preview_hscroll->width());
}

// Counts the paints each of some controls receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::vector<QWidget*> watched) : watched_(std::move(watched)) {
        for (QWidget* w : watched_) w->installEventFilter(this);
        counts.assign(watched_.size(), 0);
    }
    std::vector<int> counts;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        for (size_t i = 0; i < watched_.size(); ++i)
            if (o == watched_[i] && e->type() == QEvent::Paint) ++counts[i];
        return false;
    }

private:
    std::vector<QWidget*> watched_;
};

TEST(PageArrival, DrawnPageRepaintsThePreviewButNotTheScrollBarsOverItsEdges) {
    // The preview reaches under the scroll bars' edges; a page drawn must not make them paint
    // themselves again, which costs about as much as the paint of the page in view.
    ScanWindow s;
    s.choose_device();
    const MainWindow::Controls& c = s.w().controls();
    s.queue(banded_picture(1000, 900, {W, D}));
    s.click(MainToolbarButton::scan);
    s.dispatch();
    PaintCounter paints({c.preview_canvas, c.preview_hscroll, c.preview_vscroll});
    s.queue(banded_picture(1000, 900, {D, W}));
    s.click(MainToolbarButton::scan);
    s.dispatch();
    ASSERT_GT(paints.counts[0], 0) << "the preview was not painted";
    EXPECT_EQ(paints.counts[1], 0);
    EXPECT_EQ(paints.counts[2], 0);
    // Scrolling still paints them.
    c.preview_vscroll->setValue(40);
    s.dispatch();
    EXPECT_GT(paints.counts[2], 0);
}

TEST(PageArrival, StoredPageOnlyResizesThePreviewAndTouchesNoOtherFlag) {
    ScanWindow s;
    s.switch_debug_on();
    s.paint_preview(banded_picture(1000, 900, {P}));
    s.w().update_preview_scroll_ranges();
    ASSERT_GT(s.w().controls().preview_vscroll->maximum(), 0);
    ASSERT_GT(s.w().controls().preview_hscroll->maximum(), 0);
    const PictureBytes before = encode_bmp24(banded_picture(4, 4, {M}));
    s.w().controls().thumbnail_box->set_picture(before);
    s.w().scan_session().stored_page = banded_picture(3, 3, {W});
    s.w().scan_session().job.store_next_page = true;
    s.w().scan_session().job.acquisition_pending = true;
    s.w().scan_session().job.id_copy_second_side = true;
    s.w().scan_session().job.copy_pending = true;

    const PictureBytes page = encode_bmp24(banded_picture(8, 6, {D}));
    s.w().on_picture_arrived(page, 8, 6);

    EXPECT_EQ(s.w().scan_session().stored_page, load_picture(page));
    EXPECT_EQ(s.flags(), (std::vector<int>{0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(s.preview().size(), QSize(8, 6));
    EXPECT_EQ(s.preview().pixel(0, 0), P);  // nothing drawn
    EXPECT_EQ(s.w().controls().thumbnail_box->picture(), before);
    EXPECT_TRUE(s.tp.printer.jobs.empty());
    // Smaller than the view: nothing to scroll.
    EXPECT_EQ(s.w().controls().preview_vscroll->maximum(), 0);
    EXPECT_EQ(s.w().controls().preview_hscroll->maximum(), 0);
    EXPECT_EQ(s.debug_messages(), QStringList{QStringLiteral("   获取到图像 宽度【 8 】  高度【 6 】")});
}

TEST(PageArrival, CopyPrintsInTheOrientationOfThePageStretchedToTheSheet) {
    struct Case {
        int width, height;
        bool landscape;
    };
    // Landscape needs a width greater than the height, so the square page goes out upright.
    const Case cases[] = {{1654, 2339, false}, {2339, 1654, true}, {500, 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ScanWindow s;
        s.choose_device();
        const QImage page = banded_picture(c.width, c.height, {D, W, NC});
        s.queue(page);
        s.click(MainToolbarButton::copy);
        s.dispatch();
        ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
        const ScriptedPrinter::Job& job = s.tp.printer.jobs[0];
        EXPECT_EQ(job.landscape, c.landscape);
        ASSERT_EQ(job.pictures.size(), 1u);
        // The job receives the page at its own size; the stretching lies in the target rectangle
        // alone. It covers the whole sheet without keeping proportions, so the 500 x 500 page
        // fills 2000 x 3000.
        EXPECT_EQ(job.pictures[0], page);
        const QSize sheet = c.landscape ? QSize(3000, 2000) : QSize(2000, 3000);
        EXPECT_EQ(job.targets[0], QRect(QPoint(0, 0), sheet));
        EXPECT_TRUE(job.ended);
        EXPECT_EQ(s.tp.dialogs.beeps, 1);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

TEST(PageArrival, TwoSidedCopyPrintsBothSidesOnceFromTheOuterHandler) {
    struct Case {
        const char* name;
        bool overlay;
        bool continuous;
        size_t jobs;
    };
    const Case cases[] = {{"plain", false, false, 1},
                          {"overlay ticked: still cleared first, nothing recoloured", true, false, 1},
                          {"within the continuous two-sided loop: nothing printed", false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.choose_device();
        s.state->colour_tolerance = 20;
        s.set_overlay(c.overlay, colour_of(C));
        s.w().scan_session().job.continuous_id_scan = c.continuous;
        s.paint_preview(banded_picture(8, 6, {P}));
        s.queue(banded_picture(8, 6, {D, W, W, W}));
        s.queue(banded_picture(8, 6, {W, NW, W, NC}));
        // The question of the second side finds the first side drawn and the flags turned.
        std::vector<QRgb> shown_with_question;
        std::vector<int> flags_at_question;
        s.tp.dialogs.on_message = [&](const ScriptedDialogs::Shown&) {
            shown_with_question = bands_of(s.preview(), 4);
            flags_at_question = s.flags();
        };

        s.click(MainToolbarButton::id_copy);
        s.dispatch();

        const int cid = c.continuous ? 1 : 0;
        EXPECT_EQ(shown_with_question, (std::vector<QRgb>{D, W, W, W}));
        EXPECT_EQ(flags_at_question, (std::vector<int>{0, 0, cid, 1, 0, 0, 0}));
        ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("准备好复印第二面后请点击【确定】"));
        EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::none);
        EXPECT_EQ(s.tp.dialogs.messages[0].buttons, Buttons::ok);
        EXPECT_EQ(s.tp.dialogs.log, (std::vector<QString>{QStringLiteral("beep"), QStringLiteral("beep"),
                                                          QStringLiteral("message:准备好复印第二面后请点击【确定】")}));
        EXPECT_EQ(s.tp.scanner.acquired_with_source, (std::vector<int>{1, 1}));

        const std::vector<QRgb> both = {D, NW, W, NC};
        EXPECT_EQ(bands_of(s.preview(), 4), both);
        EXPECT_EQ(s.thumbnail(), s.preview());
        ASSERT_EQ(s.tp.printer.jobs.size(), c.jobs);
        if (c.jobs == 1) {
            ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
            EXPECT_EQ(bands_of(s.tp.printer.jobs[0].pictures[0], 4), both);
            EXPECT_TRUE(s.tp.printer.jobs[0].landscape);  // the card is wider than tall
        }
        EXPECT_EQ(s.flags(), (std::vector<int>{0, 0, cid, 0, 0, 0, 0}));
    }
}

// A 24-bit BMP header that states `width` x `height` with `rows` rows of pixels after it.
PictureBytes bmp_stating(int width, int height, int rows) {
    PictureBytes file = bmp24_header(width, height);
    file.append(QByteArray(qsizetype(bmp24_row_bytes64(width) * rows), '\x50'));
    return file;
}

// What a driver may hand on: a size announced apart from the page that does not match it, a
// page larger than the window draws, a header with too few rows behind it. The window takes
// the size from the page itself, and refuses what it cannot draw as a failed scan; it
// survives every one and the next scan works.
TEST(PageArrival, HostilePagesAreDrawnAtTheirOwnSizeOrRefused) {
    const QImage page = banded_picture(30, 20, {W, D, NC});
    const QImage large = banded_picture(300, 300, {D, W});
    struct Case {
        const char* name;
        PictureBytes bytes;
        int announced_width, announced_height;
        bool overlay;
        QImage drawn;         // null: refused
        const char* message;  // the refusal's
    };
    const Case cases[] = {
        {"100000 x 100000 announced, overlay", encode_bmp24(page), 100000, 100000, true, page, nullptr},
        {"30000 x 30000 announced, overlay", encode_bmp24(page), 30000, 30000, true, page, nullptr},
        {"100000 x 100000 announced, plain", encode_bmp24(page), 100000, 100000, false, page, nullptr},
        {"2 x 2 announced for a larger page", encode_bmp24(large), 2, 2, false, large, nullptr},
        {"a negative size announced", encode_bmp24(page), -30, -20, false, page, nullptr},
        {"a PNG page, 0 x 0 announced", png_of(page), 0, 0, true, page, nullptr},
        {"wider than the window draws",
         bmp_stating(100001, 2, 2),
         100001,
         2,
         false,
         {},
         "扫描失败：扫描到的图像太大，无法显示"},
        {"30000 x 30000 stated, one row there",
         bmp_stating(30000, 30000, 1),
         30000,
         30000,
         true,
         {},
         "扫描失败：扫描到的图像无法读取"},
        {"bytes that are no picture",
         PictureBytes("GIF89a and no more"),
         640,
         480,
         false,
         {},
         "扫描失败：扫描到的图像无法读取"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.choose_device();
        s.state->colour_tolerance = 20;
        s.set_overlay(c.overlay, colour_of(C));
        s.paint_preview(banded_picture(8, 6, {P}));
        s.tp.scanner.results.push_back({c.bytes, c.announced_width, c.announced_height, {}});
        s.click(MainToolbarButton::copy);
        s.dispatch();
        if (c.drawn.isNull()) {
            ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
            EXPECT_EQ(s.tp.dialogs.messages[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
            EXPECT_TRUE(s.tp.printer.jobs.empty());
            EXPECT_EQ(s.preview().size(), QSize(8, 6));  // not made the stated size
        } else {
            EXPECT_TRUE(s.tp.dialogs.messages.empty());
            EXPECT_EQ(s.preview().size(), c.drawn.size());
            EXPECT_EQ(s.w().controls().preview_canvas->size(), c.drawn.size());
            if (!c.overlay) EXPECT_EQ(s.preview(), c.drawn);
            ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
            ASSERT_EQ(s.tp.printer.jobs[0].pictures.size(), 1u);
            EXPECT_EQ(s.tp.printer.jobs[0].pictures[0].size(), c.drawn.size());
        }
        EXPECT_EQ(s.flags(), kAllFlagsClear);

        s.forget_dialogs();
        s.set_overlay(false);
        s.queue(large);
        s.click(MainToolbarButton::scan);
        s.dispatch();
        EXPECT_EQ(s.preview(), large);
        EXPECT_TRUE(s.tp.dialogs.messages.empty());
    }
}

// Background files as a user's disk may hold them; each is written into the program folder
// under `name` by `make` and named in the background box.
struct HostileBackground {
    const char* name;
    std::function<QString(const QString& folder)> make;
};

QString write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(PageArrival, UnreadableBackgroundIsReportedAndThePageStillDrawn) {
    const HostileBackground cases[] = {
        {"missing file", [](const QString& d) { return d + QStringLiteral("/背景.png"); }},
        {"not a picture",
         [](const QString& d) { return write_file(d + QStringLiteral("/背景.png"), "not a picture"); }},
        {"24-bit BMP of 400 x 300 with 1000 bytes of rows",
         [](const QString& d) {
             return write_file(d + QStringLiteral("/cut.bmp"),
                               encode_bmp24(banded_picture(400, 300, {G})).left(54 + 1000));
         }},
        {"PNG cut in the middle",
         [](const QString& d) {
             const QByteArray png = png_of(banded_picture(400, 300, {G, D, NC}));
             return write_file(d + QStringLiteral("/cut.png"), png.left(png.size() / 2));
         }},
        {"a folder", [](const QString& d) { return d; }},
        {"an endless device", [](const QString&) { return QStringLiteral("/dev/zero"); }},
        {"a named pipe nobody writes to",
         [](const QString& d) {
             const QString path = d + QStringLiteral("/pipe.bmp");
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return path;
         }},
        {"a file larger than any picture the program draws",
         [](const QString& d) {
             const QString path = d + QStringLiteral("/huge.bmp");
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(encode_bmp24(banded_picture(8, 6, {G})));
             f.resize(kMaxPictureFileBytes + 1);  // sparse: it takes no room
             return path;
         }},
    };
    for (const HostileBackground& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.state->colour_tolerance = 20;
        const QString file = c.make(s.tp.folder());
        s.w().controls().background_edit->setText(file);
        s.w().scan_session().job.copy_pending = true;
        // A pipe that the window opened to read would hold it until someone writes to it: the
        // writer here comes only after a while, and the window must not have waited for it.
        std::atomic<bool> arrived{false}, writer_needed{false};
        std::thread writer;
        if (QFileInfo(file).fileName() == QLatin1String("pipe.bmp")) {
            writer = std::thread([&] {
                for (int i = 0; i < 100 && !arrived; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (arrived) return;
                writer_needed = true;
                const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
                if (fd >= 0) ::close(fd);
            });
        }
        s.w().on_picture_arrived(encode_bmp24(banded_picture(8, 6, {W, NW, NC, D})), 8, 6);
        arrived = true;
        if (writer.joinable()) writer.join();
        EXPECT_FALSE(writer_needed);
        ASSERT_EQ(s.tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(s.tp.dialogs.messages[0].text, QStringLiteral("无法读取背景图片：") + file);
        EXPECT_EQ(s.tp.dialogs.messages[0].icon, Icon::error);
        EXPECT_EQ(bands_of(s.preview(), 4), (std::vector<QRgb>{W, W, NC, D}));
        ASSERT_EQ(s.tp.printer.jobs.size(), 1u);
        EXPECT_EQ(s.flags(), kAllFlagsClear);
    }
}

TEST(PageArrival, TruncatedJpegBackgroundIsDrawnWithItsMissingPartInOneColour) {
    ScanWindow s;
    PictureBytes jpg;
    QBuffer buffer(&jpg);
    buffer.open(QIODevice::WriteOnly);
    banded_picture(400, 300, {G, D}).save(&buffer, "JPG", 95);
    const QString file = write_file(s.tp.path_of(QStringLiteral("cut.jpg")), jpg.left(jpg.size() / 3));
    s.w().controls().background_edit->setText(file);
    s.w().on_picture_arrived(encode_bmp24(banded_picture(400, 300, {W})), 400, 300);
    EXPECT_TRUE(s.tp.dialogs.messages.empty());
    // The top keeps the background's bands, the part the file no longer holds is one colour.
    const QImage preview = s.preview();
    EXPECT_LT(qAbs(qGreen(preview.pixel(50, 10)) - qGreen(G)), 8);
    EXPECT_LT(qAbs(qGreen(preview.pixel(350, 10)) - qGreen(D)), 8);
    const QRgb filler = preview.pixel(0, 299);
    for (int x = 0; x < 400; x += 10) ASSERT_EQ(preview.pixel(x, 299), filler) << x;
    EXPECT_EQ(s.flags(), kAllFlagsClear);
}

}  // namespace
}  // namespace varudo::test
