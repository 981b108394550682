// The temporary file of a save written in place: the bytes of the whole file, whatever the
// file held before, and failures that answer false.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/bmp.h"
#include "platform/file_replace.h"

namespace varudo {
namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x + y) % 256));
    return image;
}

TEST(EncodeBmp24, EveryRowHoldsItsPixelsAndZeroPaddingAtEveryWidth) {
    for (int width = 1; width <= 40; ++width) {
        const QImage picture = gradient(width, 3);
        const PictureBytes file = encode_bmp24(picture);
        const int row = bmp24_row_bytes(width);
        ASSERT_EQ(file.size(), 54 + 3 * row) << width;
        for (int y = 0; y < 3; ++y) {
            const auto* stored = reinterpret_cast<const uchar*>(file.constData()) + 54 + (2 - y) * row;
            for (int x = 0; x < width; ++x) {
                const QRgb c = picture.pixel(x, y);
                ASSERT_EQ(qRgb(stored[3 * x + 2], stored[3 * x + 1], stored[3 * x]), c)
                    << width << " " << x << "," << y;
            }
            for (int i = 3 * width; i < row; ++i) ASSERT_EQ(stored[i], 0) << "padding, width " << width;
        }
    }
}

TEST(WriteBmp24File, WritesTheSnapshotBytesOverWhateverTheFileHeld) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.tem");
    // Rows with and without padding; more rows than one band of the write; a page large
    // enough for several writers (with more than one core); a picture in another format,
    // converted as the snapshot converts it.
    const QImage pictures[] = {gradient(5, 3), gradient(1, 1), gradient(640, 700), gradient(2001, 1500),
                               gradient(33, 9).convertToFormat(QImage::Format_RGB888)};
    for (const QImage& picture : pictures) {
        // Before: no file, a longer file, a shorter file.
        for (const QByteArray& before : {QByteArray(), QByteArray(3'000'000, 'x'), QByteArray(10, 'y')}) {
            QFile::remove(path);
            if (!before.isEmpty()) put(path, before);
            ASSERT_TRUE(write_bmp24_file(path, picture)) << picture.width() << "x" << picture.height();
            EXPECT_TRUE(contents(path) == encode_bmp24(picture))
                << picture.width() << "x" << picture.height() << " over " << before.size() << " bytes";
        }
    }
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.tem"});
}

TEST(OverwriteFile, ReplacesWhatCannotBeWrittenInPlaceAndFailsWhereNothingCanBeWritten) {
    QTemporaryDir dir;
    // A read-only file in a writable folder is replaced, as before.
    const QString read_only = dir.filePath("photo.tem");
    put(read_only, QByteArray(100, 'o'));
    ASSERT_EQ(::chmod(QFile::encodeName(read_only).constData(), 0444), 0);
    if (::geteuid() != 0) {
        EXPECT_TRUE(overwrite_file(read_only, QByteArray("new")));
        EXPECT_EQ(contents(read_only), QByteArray("new"));
    }
    // Empty bytes give an empty file.
    const QString plain = dir.filePath("plain.tem");
    put(plain, QByteArray(100, 'p'));
    EXPECT_TRUE(overwrite_file(plain, QByteArray()));
    EXPECT_EQ(QFileInfo(plain).size(), 0);
    // A folder of that name, and a folder that does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.tem"));
    EXPECT_FALSE(overwrite_file(dir.filePath("taken.tem"), QByteArray("x")));
    EXPECT_FALSE(write_bmp24_file(dir.filePath("missing/photo.tem"), gradient(4, 4)));
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.tem")).isDir());
}

}  // namespace
}  // namespace varudo
