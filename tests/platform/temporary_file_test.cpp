// The temporary file of a save written in place: the bytes of the whole file, whatever the
// file held before, and failures that answer false.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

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

// What may stand at the path of the temporary file instead of a file of its own: each is
// written over without waiting and without touching any other file, and afterwards the path
// is a regular file with the new bytes.
TEST(OverwriteFile, NeverWritesThroughALinkAPipeOrASecondName) {
    struct Writer {
        const char* name;
        std::function<bool(const QString&, const QImage&)> write;
    };
    const Writer writers[] = {
        {"whole", [](const QString& p, const QImage& i) { return overwrite_file(p, encode_bmp24(i)); }},
        {"in parts", [](const QString& p, const QImage& i) { return write_bmp24_file(p, i); }},
    };
    struct Occupant {
        const char* name;
        std::function<void(const QString& path, const QString& other)> make;
    };
    const Occupant occupants[] = {
        {"a link to an unrelated file", [](const QString& p, const QString& o) { ASSERT_TRUE(QFile::link(o, p)); }},
        {"a link to nothing yet",
         [](const QString& p, const QString& o) {
             QFile::remove(o);
             ASSERT_TRUE(QFile::link(o, p));
         }},
        {"a second name of an unrelated file",
         [](const QString& p, const QString& o) {
             ASSERT_EQ(::link(QFile::encodeName(o).constData(), QFile::encodeName(p).constData()), 0);
         }},
        {"a named pipe nobody reads",
         [](const QString& p, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    const QImage picture = gradient(640, 700);
    for (const Writer& w : writers) {
        for (const Occupant& o : occupants) {
            SCOPED_TRACE(std::string(w.name) + ", over " + o.name);
            QTemporaryDir dir;
            const QString path = dir.filePath("photo.tem");
            const QString other = dir.filePath("unrelated.txt");
            put(other, "keep me");
            o.make(path, other);
            // A pipe opened for writing would wait for a reader; one comes only after a
            // while, and must not have been needed.
            std::atomic<bool> done{false}, reader_needed{false};
            std::thread reader([&] {
                for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (done) return;
                reader_needed = true;
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                QFile drain;
                if (fd >= 0 && drain.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) drain.readAll();
            });
            const bool written = w.write(path, picture);
            done = true;
            reader.join();
            EXPECT_FALSE(reader_needed);
            EXPECT_TRUE(written);
            const QFileInfo info(path);
            EXPECT_TRUE(info.isFile() && !info.isSymLink());
            EXPECT_TRUE(contents(path) == encode_bmp24(picture));
            if (QFileInfo::exists(other)) {
                EXPECT_EQ(contents(other), QByteArray("keep me"));
            } else {
                EXPECT_FALSE(QFileInfo(other).isSymLink());
            }
        }
    }
}

}  // namespace
}  // namespace varudo
