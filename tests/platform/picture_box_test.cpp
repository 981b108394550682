// The picture box: what it shows of pictures larger and smaller than itself, and that it
// keeps the bytes it was given.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/picture_box.h"

namespace varudo {
namespace {

// What the box shows once it shows what it was last given (a large picture is shrunk meanwhile).
QImage shown(PictureBox& box) {
    EXPECT_TRUE(box.wait_until_shown(30000));
    return box.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PictureBox, ShowsAPageShrunkToFitAndKeepsItsBytes) {
    PictureBox box;
    box.resize(304, 392);
    box.show();  // a hidden box hears of its new sizes only once shown
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(qRgb(250, 250, 250));
    // A dark left half shows as a dark left half.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width() / 2; ++x) page.setPixel(x, y, qRgb(10, 20, 30));
    const PictureBytes bytes = encode_bmp24(page);
    box.set_picture(bytes);
    EXPECT_TRUE(box.picture() == bytes);
    const QImage image = shown(box);
    ASSERT_EQ(image.size(), QSize(277, 392));
    EXPECT_EQ(image.pixel(10, 200), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(270, 200), qRgb(250, 250, 250));

    // A wider box: made again from the bytes, as large as the box now allows.
    box.resize(600, 392);
    EXPECT_EQ(shown(box).size(), QSize(277, 392));
    box.resize(304, 200);
    EXPECT_EQ(shown(box).size(), QSize(141, 200));
}

TEST(PictureBox, ShowsSmallAndOtherPicturesAsTheyAre) {
    PictureBox box;
    box.resize(304, 392);
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    box.set_picture(encode_bmp24(small));
    EXPECT_EQ(shown(box), small);

    // A picture in another format that is larger than the box is scaled down to fit.
    QImage wide(1000, 100, QImage::Format_RGB32);
    wide.fill(qRgb(200, 100, 50));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(wide.save(&buffer, "PNG"));
    }
    box.set_picture(png);
    EXPECT_EQ(shown(box).size(), QSize(304, 30));

    // Bytes that are no picture leave the box empty.
    box.set_picture(PictureBytes("no picture"));
    EXPECT_TRUE(shown(box).isNull());
}

// Given as a picture, a page shows as its file would, at every size of the box, and its bytes
// are that file, made from the picture as it was given.
TEST(PictureBox, PictureGivenAsAPictureShowsAndKeepsItsFile) {
    QImage page(1203, 1701, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    // Also in the forms a scanner hands pages over in.
    for (const QImage& picture :
         {page, small, page.convertToFormat(QImage::Format_RGB888), page.convertToFormat(QImage::Format_Grayscale8)}) {
        SCOPED_TRACE(std::to_string(picture.width()) + " " + std::to_string(int(picture.format())));
        const PictureBytes file = encode_bmp24(picture);
        PictureBox as_file, as_picture;
        for (PictureBox* box : {&as_file, &as_picture}) {
            box->resize(304, 392);
            box->show();
        }
        as_file.set_picture(file);
        QImage given = picture.copy();
        as_picture.set_image(given);
        EXPECT_EQ(shown(as_picture), shown(as_file));
        as_file.resize(500, 200);
        as_picture.resize(500, 200);
        EXPECT_EQ(shown(as_picture), shown(as_file));

        given.fill(qRgb(9, 9, 9));  // the giver goes on drawing on its own picture
        EXPECT_TRUE(as_picture.picture() == file);
        as_file.resize(304, 392);
        as_picture.resize(304, 392);
        EXPECT_EQ(shown(as_picture), shown(as_file));
    }
}

QImage page_of(QRgb colour, QImage::Format format = QImage::Format_RGB888) {
    QImage page(2480, 3508, format);
    page.fill(colour);
    return page;
}

// Waits until a shrink given to another box after everything given so far is shown: the
// shrinks given before it have run by then.
void let_earlier_shrinks_finish() {
    PictureBox later;
    later.resize(304, 392);
    later.set_image(page_of(qRgb(5, 5, 5), QImage::Format_Grayscale8));
    ASSERT_TRUE(later.wait_until_shown(30000));
}

// A shrink still under way when the box is given another picture or another size is never
// shown: the box shows what it was last given, at the size it has.
TEST(PictureBox, ShowsOnlyWhatItWasLastGiven) {
    const QRgb dark = qRgb(10, 20, 30), light = qRgb(240, 230, 220);
    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    struct Case {
        const char* name;
        std::function<void(PictureBox&)> then;  // done right after a dark page was given
        QSize size;
        QRgb colour;
    };
    const Case cases[] = {
        {"a newer page", [&](PictureBox& b) { b.set_image(page_of(light, QImage::Format_RGB32)); }, {277, 392}, light},
        {"a newer page as a file",
         [&](PictureBox& b) { b.set_picture(encode_bmp24(page_of(light))); },
         {277, 392},
         light},
        {"a small picture, shown at once", [&](PictureBox& b) { b.set_image(small); }, {30, 40}, qRgb(1, 2, 3)},
        {"a new size", [](PictureBox& b) { b.resize(100, 100); }, {70, 100}, dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBox box;
        box.resize(304, 392);
        box.show();
        box.set_image(page_of(dark));
        c.then(box);
        const QImage image = shown(box);
        let_earlier_shrinks_finish();
        QCoreApplication::processEvents();
        for (const QImage& now : {image, box.pixmap().toImage().convertToFormat(QImage::Format_RGB32)}) {
            ASSERT_EQ(now.size(), c.size);
            EXPECT_EQ(now.pixel(c.size.width() / 2, c.size.height() / 2), c.colour);
        }
    }
}

// A grey page of 2480 x 3508 pixels over `memory`, counting in `released` when its last copy goes.
QImage counted_page(const std::vector<uchar>& memory, const std::shared_ptr<std::atomic<int>>& released) {
    return QImage(
        memory.data(), 2480, 3508, 2480, QImage::Format_Grayscale8,
        [](void* info) {
            auto* c = static_cast<std::shared_ptr<std::atomic<int>>*>(info);
            ++**c;
            delete c;
        },
        new std::shared_ptr<std::atomic<int>>(released));
}

// A box may go while its shrink runs: the shrink ends on its own copy of the picture, and the
// memory a read-only page was made over is let go once, when the last copy of it goes.
TEST(PictureBox, BoxGoneWhileItsPageIsShrunk) {
    const std::vector<uchar> memory(size_t(2480) * 3508, uchar(77));
    auto released = std::make_shared<std::atomic<int>>(0);
    {
        const QImage page = counted_page(memory, released);
        auto box = std::make_unique<PictureBox>();
        box->resize(304, 392);
        box->show();
        box->set_image(page);
    }
    let_earlier_shrinks_finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(released->load(), 1);
}

// A page the box no longer wants is let go of at once, also while its shrink still waits for
// the shrinking thread: the scanner helper writes the next page into the memory of a page the
// window has let go of.
TEST(PictureBox, PageNoLongerWantedIsLetGoOfWhileItsShrinkWaits) {
    const std::vector<uchar> memory(size_t(2480) * 3508, uchar(77));
    auto released = std::make_shared<std::atomic<int>>(0);
    PictureBox box;
    box.resize(304, 392);
    box.show();
    // The shrinking thread is kept busy until the second page has been given.
    QSemaphore busy;
    shrink_pool()->start([&busy] { busy.acquire(); });
    {
        const QImage page = counted_page(memory, released);
        box.set_image(page);
    }
    EXPECT_EQ(released->load(), 0);  // the box holds it, and its shrink waits
    QImage next(600, 800, QImage::Format_RGB32);
    next.fill(qRgb(10, 200, 30));
    box.set_image(next);
    EXPECT_EQ(released->load(), 1);
    busy.release();
    EXPECT_EQ(shown(box).pixel(100, 100), qRgb(10, 200, 30));
}

// The nice value (field 19 of its stat line) of each of this process's threads.
std::vector<int> thread_nice_values() {
    std::vector<int> values;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) values.push_back(fields[16].toInt());  // fields from the third on
    }
    return values;
}

// The shrink runs at the lowest priority on a thread of its own; the window's thread keeps its own.
TEST(PictureBox, PageIsShrunkAtTheLowestPriorityOffTheWindowsThread) {
    const int window_nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    PictureBox box;
    box.resize(304, 392);
    box.set_image(page_of(qRgb(1, 1, 1)));
    ASSERT_TRUE(box.wait_until_shown(30000));
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), window_nice);
    const std::vector<int> nice = thread_nice_values();
    EXPECT_NE(std::find(nice.begin(), nice.end(), 19), nice.end());
}

}  // namespace
}  // namespace varudo
