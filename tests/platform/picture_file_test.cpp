// Picture files from outside: which files are read at all, and that what the picture store
// makes of a damaged file holds only pixels decoded from it, never memory it happened to get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstring>

#include "platform/bmp.h"
#include "platform/file_read.h"

namespace varudo {
namespace {

void set32(PictureBytes* b, int at, std::uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
void set16(PictureBytes* b, int at, std::uint16_t v) { std::memcpy(b->data() + at, &v, 2); }

// A picture with something different in every row, so that rows taken from elsewhere show.
QImage grain(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7 + y) & 255, (x * y) & 255, (y * 3) & 255));
    return image;
}

PictureBytes encoded(const QImage& image, const char* format, bool progressive = false) {
    PictureBytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// The file header and the 40-byte header of a BMP of w x h pixels of `bits` each, compressed
// as `compression` says, its rows said to start at `rows_at`; the fields not named are zero.
PictureBytes bmp_headers(int w, int h, int bits, int compression, int rows_at) {
    PictureBytes b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    set32(&b, 10, std::uint32_t(rows_at));
    set32(&b, 14, 40);
    set32(&b, 18, std::uint32_t(w));
    set32(&b, 22, std::uint32_t(h));
    set16(&b, 26, 1);
    set16(&b, 28, std::uint16_t(bits));
    set32(&b, 30, std::uint32_t(compression));
    return b;
}

// An 8-bit run-length BMP of w x h: each row one run of its own colour index.
PictureBytes rle8_bmp(int w, int h) {
    PictureBytes b = bmp_headers(w, h, 8, 1, 54 + 1024);
    for (int i = 0; i < 256; ++i) b.append(char(i)).append(3, '\0');
    for (int y = 0; y < h; ++y) {
        const char run[4] = {char(w), char(y), 0, 0};  // w pixels of index y, then the row's end
        b.append(run, 4);
    }
    b.append("\0\1", 2);  // the end of the picture
    set32(&b, 2, std::uint32_t(b.size()));
    return b;
}

// A 16-bit BMP of w x h with its bit masks after the short header and its rows said to start
// at `rows_at`; the file holds exactly that many rows' bytes from there.
PictureBytes masks16_bmp(int w, int h, int rows_at) {
    const int row = (w * 2 + 3) / 4 * 4;
    PictureBytes b = bmp_headers(w, h, 16, 3, rows_at);
    b.append(rows_at + row * h - b.size(), '\x35');
    set32(&b, 2, std::uint32_t(b.size()));
    set32(&b, 54, 0xF800);
    set32(&b, 58, 0x07E0);
    set32(&b, 62, 0x001F);
    return b;
}

// The picture store's result for `bytes` while every new block of memory that is not cleared
// holds `junk`: pixels the reader did not decode would show it.
QImage load_over_junk(const PictureBytes& bytes, int junk) {
    ::mallopt(M_PERTURB, junk);
    QImage picture = load_picture(bytes);
    ::mallopt(M_PERTURB, 0);
    return picture;
}

struct Damaged {
    const char* name;
    PictureBytes bytes;
    bool refused;  // else decoded, whatever the memory held
};

TEST(PictureStore, DamagedFilesAreRefusedOrDecodedOnlyFromTheirOwnBytes) {
    const QImage picture = grain(400, 300);
    const PictureBytes bmp24 = encoded(picture, "bmp");
    const PictureBytes bmp8 = encoded(picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "bmp");
    const PictureBytes bmp32 = encoded(picture.convertToFormat(QImage::Format_ARGB32), "bmp");
    const PictureBytes png = encoded(picture, "png");
    const PictureBytes jpg = encoded(picture, "jpg");
    const PictureBytes progressive = encoded(picture, "jpg", true);
    const PictureBytes rle = rle8_bmp(400, 300);
    QFile gif_file(QStringLiteral(VARUDO_SOURCE_DIR "/resources/processing.gif"));
    ASSERT_TRUE(gif_file.open(QIODevice::ReadOnly));
    const PictureBytes gif = gif_file.readAll();
    PictureBytes os2(26, '\0');  // 24 bits under the short header, its rows cut short
    os2[0] = 'B';
    os2[1] = 'M';
    set32(&os2, 10, 26);
    set32(&os2, 14, 12);
    set16(&os2, 18, 400);
    set16(&os2, 20, 300);
    set16(&os2, 22, 1);
    set16(&os2, 24, 24);
    os2 += QByteArray(1200 * 200, '\x40');
    PictureBytes bmp8_early_rows = bmp8.chopped(1024);  // rows said to start on the colour table
    set32(&bmp8_early_rows, 10, 54);

    const Damaged cases[] = {
        {"24-bit BMP of 400 x 300 with 1000 bytes of rows", bmp24.left(54 + 1000), true},
        {"24-bit BMP one byte short", bmp24.chopped(1), true},
        {"8-bit BMP cut in the middle", bmp8.left(bmp8.size() / 2), true},
        {"32-bit BMP cut in the middle", bmp32.left(bmp32.size() / 2), true},
        {"24-bit OS/2 BMP with 200 of its 300 rows", os2, true},
        {"run-length BMP, whole", rle, true},
        {"run-length BMP cut in the middle", rle.left(rle.size() / 2), true},
        {"8-bit BMP, whole", bmp8, false},
        {"8-bit BMP with its rows said to start on its colour table", bmp8_early_rows, true},
        {"16-bit BMP with bit masks, whole", masks16_bmp(6, 2, 66), false},
        {"16-bit BMP with its rows said to start on its bit masks", masks16_bmp(6, 2, 54), true},
        {"32-bit BMP, whole", bmp32, false},
        {"PNG cut at a third", png.left(png.size() / 3), true},
        {"PNG without its last bytes", png.chopped(20), true},
        {"JPEG cut at a third", jpg.left(jpg.size() / 3), false},
        {"progressive JPEG cut in the middle", progressive.left(progressive.size() / 2), false},
        {"GIF cut in the middle", gif.left(gif.size() / 2), false},
        // 10 x 41 with a first frame of none of its pixels and a colour table of its own:
        // the reader fills the picture from that table before reading it.
        {"GIF whose small first frame brings its own colours",
         QByteArray::fromBase64("R0lGODlhCgApAIAAAP///wAAACH5BDAAAAAALAD///8AAAAh+QQwAAAAAAAsAAAAAgACAAACAowKADs="),
         true},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage first = load_over_junk(c.bytes, 0x5A);
        const QImage second = load_over_junk(c.bytes, 0x3C);
        EXPECT_EQ(first.isNull(), c.refused);
        EXPECT_EQ(first, second);
        if (!first.isNull()) EXPECT_EQ(first.format(), QImage::Format_RGB32);
    }
}

TEST(PictureStore, TruncatedJpegShowsItsMissingPartInOneColour) {
    // What the JPEG reader puts where the data ends: a flat grey, the same however it is
    // read, rather than leftovers of memory.
    const PictureBytes jpg = encoded(grain(400, 300), "jpg");
    const QImage cut = load_picture(jpg.left(jpg.size() / 3));
    ASSERT_FALSE(cut.isNull());
    const QRgb filler = cut.pixel(399, 299);
    for (int y = 250; y < 300; ++y)
        for (int x = 0; x < 400; x += 7) ASSERT_EQ(cut.pixel(x, y), filler) << x << "," << y;
}

TEST(PictureStore, CompleteBmpOfAnotherDepthKeepsItsPixels) {
    const QImage indexed = grain(37, 11).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    EXPECT_EQ(load_picture(encoded(indexed, "bmp")), indexed.convertToFormat(QImage::Format_RGB32));
    const QImage mono = grain(37, 11).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    EXPECT_EQ(load_picture(encoded(mono, "bmp")), mono.convertToFormat(QImage::Format_RGB32));
}

class FileReading : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    void write(const char* name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(FileReading, OnlyRegularFilesWithinTheLimitAreRead) {
    write("small", "12345678");
    write("limit", QByteArray(100, 'x'));
    write("over", QByteArray(101, 'x'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("small"), path("link")));
    // A file of some gigabytes that takes no room: its size alone refuses it.
    {
        const int fd = ::open(QFile::encodeName(path("huge")).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
        ::close(fd);
    }
    struct Case {
        const char* name;
        QString path;
        FileRead outcome;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a small file", path("small"), FileRead::ok, "12345678"},
        {"exactly the limit", path("limit"), FileRead::ok, QByteArray(100, 'x')},
        {"one byte over", path("over"), FileRead::too_large, {}},
        {"some gigabytes", path("huge"), FileRead::too_large, {}},
        {"missing", path("none"), FileRead::missing, {}},
        {"below a file", path("small") + QStringLiteral("/x"), FileRead::missing, {}},
        {"a folder", dir.path(), FileRead::not_regular, {}},
        {"a named pipe nobody writes to", path("pipe"), FileRead::not_regular, {}},
        {"an endless device", QStringLiteral("/dev/zero"), FileRead::not_regular, {}},
        {"a link to a file", path("link"), FileRead::ok, "12345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = "left over";
        EXPECT_EQ(read_regular_file(c.path, 100, &bytes), c.outcome);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(FileReading, AFileThatSaysItIsEmptyIsReadToItsEnd) {
    // Files of /proc state no size; the reading goes by what they hold.
    QByteArray bytes;
    ASSERT_EQ(read_regular_file(QStringLiteral("/proc/self/status"), 1 << 20, &bytes), FileRead::ok);
    EXPECT_TRUE(bytes.startsWith("Name:"));
    EXPECT_EQ(read_regular_file(QStringLiteral("/proc/self/status"), 10, &bytes), FileRead::too_large);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(FileReading, PictureFilesArePicturesOfRegularFilesOnly) {
    const QImage picture = grain(9, 5);
    write("good.bmp", encode_bmp24(picture));
    EXPECT_EQ(load_picture_file(path("good.bmp")), picture);
    EXPECT_TRUE(load_picture_file(QStringLiteral("/dev/zero")).isNull());
    EXPECT_TRUE(load_picture_file(dir.path()).isNull());
}

}  // namespace
}  // namespace varudo
