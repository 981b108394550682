// Pages in memory shared between the scanner helper and the window: a page the window holds is
// never written over, memory the window has let go of is used again, a page outlives the
// helper's side, and memory that is not such a page is refused before it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/scanner/shared_pages.h"

namespace varudo {
namespace {

// `bytes` of rows from the helper's buffers filled with `value`.
unsigned char* filled(SharedPageBuffers& buffers, std::size_t bytes, unsigned char value) {
    unsigned char* rows = buffers.take(bytes);
    if (rows) std::memset(rows, value, bytes);
    return rows;
}

// The page in `rows` as the window maps it: `width` x `height` red, green and blue pixels.
QImage to_window(SharedPageBuffers& buffers, const unsigned char* rows, int width, int height) {
    int fd = -1;
    std::uint64_t offset = 0;
    if (!buffers.hand_over(rows, &fd, &offset)) return {};
    QString why;
    return map_shared_page(fd, SharedPage{SharedPage::rgb888, 0, std::uint64_t(width) * 3, offset}, width, height,
                           &why);
}

TEST(SharedPages, APageTheWindowHoldsIsNeverWrittenOverAndMemoryLetGoIsUsedAgain) {
    SharedPageBuffers buffers;
    const int w = 64, h = 48;
    const std::size_t bytes = std::size_t(w) * 3 * h;
    unsigned char* first = filled(buffers, bytes, 0x11);
    ASSERT_NE(first, nullptr);
    QImage shown = to_window(buffers, first, w, h);
    buffers.release(first);  // the helper's own copy is gone
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.format(), QImage::Format_RGB888);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0x11, 0x11, 0x11));

    // The next page goes elsewhere while the window shows the first.
    unsigned char* second = filled(buffers, bytes, 0x22);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0x11, 0x11, 0x11));
    // Drawing on the page draws on a copy: the shared memory keeps the device's rows.
    QImage drawn = shown;
    drawn.setPixel(5, 5, qRgb(1, 2, 3));
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0x11, 0x11, 0x11));
    EXPECT_EQ(first[5 * w * 3 + 5 * 3], 0x11);
    buffers.release(second);

    // Once the window lets go of the first page, its memory serves the next one, and the
    // window shows that page's rows, not what it showed of that memory before.
    shown = QImage();
    unsigned char* third = filled(buffers, bytes, 0x33);
    EXPECT_TRUE(third == first || third == second);
    shown = to_window(buffers, third, w, h);
    buffers.release(third);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0x33, 0x33, 0x33));
    EXPECT_EQ(shown.pixel(w - 1, h - 1), qRgb(0x33, 0x33, 0x33));
    shown = QImage();
    EXPECT_LE(buffers.count(), 2u);
    buffers.drop_unused();
    EXPECT_EQ(buffers.count(), 0u);
}

TEST(SharedPages, APageOutlivesTheHelpersBuffersAndItsMemoryCannotShrink) {
    QImage shown;
    int fd = -1;
    {
        SharedPageBuffers buffers;
        unsigned char* rows = filled(buffers, 30 * 3 * 20, 0x5a);
        ASSERT_NE(rows, nullptr);
        std::uint64_t offset = 0;
        ASSERT_TRUE(buffers.hand_over(rows, &fd, &offset));
        // Sealed: whoever has the memory cannot take rows away from under the window.
        EXPECT_NE(::ftruncate(fd, 0), 0);
        fd = ::dup(fd);
        QString why;
        shown = map_shared_page(fd, SharedPage{SharedPage::rgb888, 0, 90, offset}, 30, 20, &why);
        ASSERT_FALSE(shown.isNull()) << why.toStdString();
    }
    // The helper ended: the page is still there, whole.
    EXPECT_EQ(shown.pixel(29, 19), qRgb(0x5a, 0x5a, 0x5a));
    ::close(fd);
}

TEST(SharedPages, MemoryThatIsNoSuchPageIsRefused) {
    const int w = 10, h = 10;
    const std::size_t rows = std::size_t(w) * 3 * h;
    auto memory = [](std::size_t size, bool sealed) {
        const int fd = ::memfd_create("page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd >= 0 && ::ftruncate(fd, off_t(size)) != 0) return -1;
        if (sealed) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
        return fd;
    };
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    const SharedPage good{SharedPage::rgb888, 0, std::uint64_t(w) * 3, kShareHeader};
    struct Case {
        const char* name;
        int fd;
        SharedPage page;
        int width, height;
        bool taken;
    };
    const int sealed = memory(kShareHeader + rows, true);
    const Case cases[] = {
        {"a page", sealed, good, w, h, true},
        {"grey rows", sealed, SharedPage{SharedPage::grey8, 0, 10, kShareHeader}, w, h, true},
        {"rows of four bytes", sealed, SharedPage{SharedPage::rgb32, 0, 40, kShareHeader}, w, 7, true},
        {"one row more than the memory holds", sealed, good, w, h + 1, false},
        {"rows of four bytes beyond the memory", sealed, SharedPage{SharedPage::rgb32, 0, 40, kShareHeader}, w, h,
         false},
        {"memory whose size could change", memory(kShareHeader + rows, false), good, w, h, false},
        {"a pipe", pipe_ends[0], good, w, h, false},
        {"no descriptor", -1, good, w, h, false},
        {"rows shorter than their pixels", sealed, SharedPage{SharedPage::rgb888, 0, 29, kShareHeader}, w, h, false},
        {"rows padded beyond reason", sealed, SharedPage{SharedPage::rgb888, 0, 300, kShareHeader}, 1, h, false},
        {"rows in the memory's first page", sealed, SharedPage{SharedPage::rgb888, 0, 30, 0}, w, h, false},
        {"a format of no kind", sealed, SharedPage{7, 0, 30, kShareHeader}, w, h, false},
        {"no pixels", sealed, good, 0, h, false},
        {"wider than the window draws", sealed, SharedPage{SharedPage::grey8, 0, 100001, kShareHeader}, 100001, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const QImage page = map_shared_page(c.fd, c.page, c.width, c.height, &why);
        EXPECT_EQ(!page.isNull(), c.taken);
        EXPECT_EQ(why.isEmpty(), c.taken);
        if (c.taken) EXPECT_EQ(page.size(), QSize(c.width, c.height));
    }
    for (const Case& c : cases)
        if (c.fd >= 0 && c.fd != sealed && c.fd != pipe_ends[0]) ::close(c.fd);
    ::close(sealed);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace varudo
