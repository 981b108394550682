// The imaging library and the picture object over it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "picture/imaging.h"
#include "picture/picture_object.h"
#include "platform/clock.h"
#include "sample_pictures.h"
#include "support/test_platform.h"

namespace varudo::test {
namespace {

// One encoding to load from. The encoder is a plain function pointer, which the lambdas below can
// fill because they capture nothing.
struct SourceForm {
    const char* name;
    QByteArray (*bytes)(const QImage&);
    // Chooses the reference for the pixel comparison: the source picture itself, or what its
    // encoded bytes decode to.
    bool lossless;
};

const SourceForm kForms[] = {
    {"bmp", [](const QImage& i) { return QByteArray(encode_bmp24(i)); }, true},
    {"png", [](const QImage& i) { return encoded(i, "png"); }, true},
    {"jpeg", [](const QImage& i) { return encoded(i, "jpeg", 95); }, false},
};

void PrintTo(const SourceForm& f, std::ostream* os) { *os << f.name; }

// Matches the text anywhere in the name, so it finds working files with and without an extension.
QStringList temp_files(const QString& folder) { return entries(folder).filter(QStringLiteral("tempimg")); }

class PictureObjectForms : public ::testing::TestWithParam<SourceForm> {};

TEST_P(PictureObjectForms, LoadsMeasuresAndGivesBackA24BitBmpOfTheSamePixels) {
    TestPlatform tp;
    const QImage source = scan_like(37, 21);  // odd width: BMP rows are padded
    PictureObject picture(tp.folder(), &tp.clock);
    ASSERT_TRUE(picture.load_bytes(GetParam().bytes(source)));
    EXPECT_NE(picture.handle(), 0);
    EXPECT_EQ(picture.get_width(), 37);
    EXPECT_EQ(picture.get_height(), 21);
    EXPECT_TRUE(temp_files(tp.folder()).isEmpty()) << temp_files(tp.folder()).join(' ').toStdString();

    const PictureBytes bmp = picture.save_bytes();
    // Fatal, because the header bytes are read by index below.
    ASSERT_GE(bmp.size(), 54);
    const auto* h = reinterpret_cast<const uchar*>(bmp.constData());
    EXPECT_EQ(bmp.left(2), "BM");
    // Low bytes of two little-endian header fields: offset 10 says where the pixels start, offset
    // 28 gives the bits per pixel.
    EXPECT_EQ(h[10], 54);
    EXPECT_EQ(h[28], 24);
    // 37 pixels take 111 bytes, padded to 112; 21 such rows and the header make 2352 + 54 = 2406.
    EXPECT_EQ(bmp.size(), 54 + bmp24_row_bytes(37) * 21);
    const QImage back = decoded(bmp);
    if (GetParam().lossless) {
        EXPECT_TRUE(same_pixels(back, source));
    } else {
        // JPEG has already changed the pixels, so the result is held against the decoded input;
        // loading and saving must add no further change.
        EXPECT_TRUE(same_pixels(back, decoded(GetParam().bytes(source))));
    }
    EXPECT_TRUE(temp_files(tp.folder()).isEmpty());
    // The held picture is unchanged by saving: a second save gives the same file.
    EXPECT_EQ(picture.save_bytes(), bmp);
}

INSTANTIATE_TEST_SUITE_P(Forms, PictureObjectForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureObject, EmptyObjectAnswersMinusOneAndNothing) {
    TestPlatform tp;
    PictureObject picture(tp.folder(), &tp.clock);
    // Handle 0 stands for no picture; the sizes then read -1 so that they cannot be taken for real
    // ones.
    EXPECT_EQ(picture.handle(), 0);
    EXPECT_EQ(picture.get_width(), -1);
    EXPECT_EQ(picture.get_height(), -1);
    EXPECT_TRUE(picture.save_bytes().isEmpty());
    EXPECT_EQ(picture.straighten(), 0.0f);  // the library is called with handle 0
    // Destroying an object that holds nothing must be harmless.
    picture.destroy();
    EXPECT_EQ(picture.handle(), 0);
    EXPECT_TRUE(entries(tp.folder()).isEmpty());
}

TEST(PictureObject, BytesThatDoNotDecodeGiveFalseAndReleaseTheOldPicture) {
    TestPlatform tp;
    const QByteArray png = encoded(scan_like(20, 10), "png");
    // No bytes, plain text, a PNG cut in half behind a valid signature, and a BMP cut at 40 bytes,
    // inside its 54-byte header.
    const QByteArray cases[] = {QByteArray(), QByteArray("not a picture at all"), png.left(png.size() / 2),
                                QByteArray(encode_bmp24(scan_like(20, 10))).left(40)};
    for (const QByteArray& bytes : cases) {
        PictureObject picture(tp.folder(), &tp.clock);
        ASSERT_TRUE(picture.load_bytes(png));
        // Kept so that the library can be asked about the old picture after the object has let go
        // of it.
        const int old_handle = picture.handle();
        EXPECT_FALSE(picture.load_bytes(bytes)) << bytes.size();
        EXPECT_EQ(picture.handle(), 0);
        EXPECT_EQ(picture.get_width(), -1);
        EXPECT_EQ(imaging::Width(old_handle), -1) << "the previous picture is released";
        EXPECT_TRUE(picture.save_bytes().isEmpty());
        EXPECT_TRUE(temp_files(tp.folder()).isEmpty());
    }
}

TEST(PictureObject, NewPictureReplacesTheOldOne) {
    TestPlatform tp;
    PictureObject picture(tp.folder(), &tp.clock);
    ASSERT_TRUE(picture.load_bytes(encoded(scan_like(20, 10), "png")));
    const int first = picture.handle();
    const QImage second = scan_like(8, 30, 3);
    ASSERT_TRUE(picture.load_bytes(encode_bmp24(second)));
    // The library answers -1 for a handle it no longer knows, which shows that the replaced
    // picture was released and not just forgotten.
    EXPECT_EQ(imaging::Width(first), -1);
    EXPECT_EQ(picture.get_width(), 8);
    EXPECT_EQ(picture.get_height(), 30);
    EXPECT_TRUE(same_pixels(decoded(picture.save_bytes()), second));
}

TEST(PictureObject, TemporaryFilesAreNamedByTheMillisecondsAndRemoved) {
    TestPlatform tp;
    // Only the part below a full second goes into the name: of 12345 milliseconds, 345 remain.
    tp.clock.advance(12345);  // "tempimg345"
    // Files of those names are overwritten and then removed by a load and by a save.
    ASSERT_TRUE(write_file(tp.path_of("tempimg345"), "old"));
    ASSERT_TRUE(write_file(tp.path_of("tempimg345.bmp"), "old"));
    PictureObject picture(tp.folder() + QStringLiteral("/"), &tp.clock);  // doubled separator
    ASSERT_TRUE(picture.load_bytes(encoded(scan_like(5, 4), "png")));
    EXPECT_FALSE(QFile::exists(tp.path_of("tempimg345")));
    // A load works with the name without an extension and a save with the .bmp one, so the load
    // leaves this file alone; the save below overwrites and removes it.
    EXPECT_TRUE(QFile::exists(tp.path_of("tempimg345.bmp")));
    EXPECT_FALSE(picture.save_bytes().isEmpty());
    EXPECT_TRUE(entries(tp.folder()).isEmpty()) << entries(tp.folder()).join(' ').toStdString();
}

// What may stand under a temporary file's name instead of a file: neither a load nor a save
// writes through it or waits on it, and it goes with the temporary file.
TEST(PictureObject, TemporaryFilesNeverGoThroughALinkOrAPipe) {
    struct Occupant {
        const char* name;
        void (*make)(const QString& path, const QString& other);
    };
    const Occupant occupants[] = {
        {"a link to an unrelated file", [](const QString& p, const QString& o) { ASSERT_TRUE(QFile::link(o, p)); }},
        {"a named pipe",
         [](const QString& p, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    for (const Occupant& o : occupants) {
        for (const char* name : {"tempimg345", "tempimg345.bmp"}) {
            SCOPED_TRACE(std::string(o.name) + " as " + name);
            TestPlatform tp;
            tp.clock.advance(12345);
            const QString other = tp.path_of("unrelated.txt");
            ASSERT_TRUE(write_file(other, "keep me"));
            o.make(tp.path_of(name), other);
            PictureObject picture(tp.folder(), &tp.clock);
            // A pipe opened to write or read would wait for the other side; it comes only
            // after a while, and must not have been needed.
            std::atomic<bool> done{false}, other_side_needed{false};
            std::thread other_side([&] {
                for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (done) return;
                other_side_needed = true;
                const int fd = ::open(QFile::encodeName(tp.path_of(name)).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            });
            const bool loaded = picture.load_bytes(encoded(scan_like(5, 4), "png"));
            const PictureBytes saved = picture.save_bytes();
            done = true;
            other_side.join();
            EXPECT_FALSE(other_side_needed);
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(saved.startsWith("BM"));
            EXPECT_EQ(read_file(other), QByteArray("keep me"));
            EXPECT_EQ(entries(tp.folder()), QStringList{QStringLiteral("unrelated.txt")});
        }
    }
}

TEST(PictureObject, UnwritableProgramFolderGivesFalse) {
    TestPlatform tp;
    ASSERT_TRUE(write_file(tp.path_of("plain-file"), "x"));
    // Neither path can hold a temporary file: one does not exist and the other is a plain file.
    for (const QString& folder : {tp.path_of("missing"), tp.path_of("plain-file")}) {
        PictureObject picture(folder, &tp.clock);
        EXPECT_FALSE(picture.load_bytes(encoded(scan_like(5, 4), "png")));
        EXPECT_EQ(picture.handle(), 0);
    }
}

TEST(PictureObject, SaveIntoAVanishedFolderGivesEmptyBytesAndKeepsThePicture) {
    TestPlatform tp;
    QTemporaryDir folder;
    PictureObject picture(folder.path(), &tp.clock);
    ASSERT_TRUE(picture.load_bytes(encoded(scan_like(6, 3), "png")));
    // The folder goes after the load, so the failure can only come from the save's temporary file.
    ASSERT_TRUE(folder.remove());
    EXPECT_TRUE(picture.save_bytes().isEmpty());
    // The picture is held by the library, not on disk, so a failed save does not cost the caller
    // the picture.
    EXPECT_EQ(picture.get_width(), 6);
}

// Puts a little-endian field together byte by byte, which works on any byte order and at unaligned
// offsets such as 2 or 10.
quint32 field32(const PictureBytes& bmp, int offset) {
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// A card on the scanner's glass, turned clockwise on screen by `degrees`.
QImage card_on_glass(int width, int height, double degrees) {
    QImage image(width, height, QImage::Format_RGB32);
    // Slightly off white on purpose for the checks: the ground has a blue value of 243, so it can
    // be told from the pure white that fills the corners after a rotation.
    image.fill(QColor(245, 245, 243));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle of the picture, so the rectangle, itself centred on 0, turns
    // about its own centre.
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(degrees);
    QPainterPath outline;
    // The card stays clear of the edges when turned: at 8.5 degrees it reaches about 184 pixels
    // sideways and 129 up and down from the centre, against 250 and 188 available.
    outline.addRoundedRect(QRectF(-170, -105, 340, 210), 14, 14);
    painter.fillPath(outline, QColor(40, 90, 160));
    return image;
}

TEST(PictureObject, StraightenTurnsTheContentLevelAndSavesA24BitBottomUpBmp) {
    TestPlatform tp;
    PictureObject picture(tp.folder(), &tp.clock);
    ASSERT_TRUE(picture.load_bytes(encode_bmp24(card_on_glass(501, 377, 8.5))));
    // The result is the angle the content was found turned by, positive for clockwise, so it
    // matches the angle the card was drawn with.
    EXPECT_NEAR(picture.straighten(), 8.5f, 0.2f);
    const double r = 8.5 * M_PI / 180.0;
    const int width = picture.get_width(), height = picture.get_height();
    // The picture grows to the box around the turned page: 501 * 0.989 + 377 * 0.148 is about 551
    // wide, and by the same sum about 447 high. The tolerance leaves room for the measured angle
    // and for rounding to whole pixels.
    EXPECT_NEAR(width, 501 * std::cos(r) + 377 * std::sin(r), 1.5);
    EXPECT_NEAR(height, 501 * std::sin(r) + 377 * std::cos(r), 1.5);

    // The form the 24-bit rotation reads: 54-byte header, no colour table, rows bottom-up.
    const PictureBytes bmp = picture.save_bytes();
    ASSERT_GE(bmp.size(), 54);
    // Computed from the new size, since the row padding depends on the width after the rotation.
    const qint64 image_size = qint64(bmp24_row_bytes(width)) * height;
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(field32(bmp, 2), quint32(54 + image_size));
    EXPECT_EQ(field32(bmp, 10), 54u);
    EXPECT_EQ(field32(bmp, 14), 40u);
    EXPECT_EQ(qint32(field32(bmp, 18)), width);
    EXPECT_EQ(qint32(field32(bmp, 22)), height);  // positive: bottom-up
    // Two 16-bit fields are read together here: the number of planes in the low half, the bits per
    // pixel in the high half.
    EXPECT_EQ(field32(bmp, 26) & 0xFFFF, 1u);
    EXPECT_EQ(field32(bmp, 26) >> 16, 24u);
    EXPECT_EQ(field32(bmp, 30), 0u);
    EXPECT_EQ(field32(bmp, 34), quint32(image_size));
    EXPECT_EQ(bmp.size(), 54 + image_size);
    // The first row in the file is the bottom of the picture: white ground where the turned
    // picture does not reach.
    const auto* bottom_left = reinterpret_cast<const uchar*>(bmp.constData()) + 54;
    // The first byte of a pixel is blue, so 255 means the white fill; the glass would give 243.
    EXPECT_EQ(bottom_left[0], 255);
    EXPECT_EQ(decoded(bmp).size(), QSize(width, height));

    // Straightened again, the level card stays as it is.
    EXPECT_EQ(picture.straighten(), 0.0f);
    // Equal bytes show that a level picture is not resampled, so repeated calls do not wear it
    // down.
    EXPECT_EQ(picture.save_bytes(), bmp);
}

TEST(PictureObject, StraightenLeavesLevelContentAndOtherModesAsTheyAre) {
    TestPlatform tp;
    const QImage level = card_on_glass(501, 377, 0.0);
    // Clearly skewed, so an answer of 0 in modes 0 and 2 comes from the mode and not from level
    // content.
    const QImage skewed = card_on_glass(501, 377, -6.0);
    const QImage full_frame = scan_like(30, 12);  // content up to the edges: nothing to measure
    struct Case {
        const char* name;
        QImage source;
        int mode;
    };
    for (const Case& c : {Case{"level card", level, 1}, Case{"content to the edges", full_frame, 1},
                          Case{"mode 2", skewed, 2}, Case{"mode 0", skewed, 0}}) {
        PictureObject picture(tp.folder(), &tp.clock);
        ASSERT_TRUE(picture.load_bytes(encode_bmp24(c.source)));
        EXPECT_EQ(picture.straighten(c.mode), 0.0f) << c.name;
        EXPECT_EQ(picture.get_width(), c.source.width()) << c.name;
        // An angle of 0 must also mean untouched pixels, not a rotation by a small unreported
        // amount.
        EXPECT_TRUE(same_pixels(decoded(picture.save_bytes()), c.source)) << c.name;
    }
}

TEST(PictureObject, DestroyReleasesTheLibraryPicture) {
    TestPlatform tp;
    int handle = 0;
    {
        // The inner scope ends the object's life without a call to destroy, so the release has to
        // come from its destructor. The handle outlives it as a plain number.
        PictureObject picture(tp.folder(), &tp.clock);
        ASSERT_TRUE(picture.load_bytes(encoded(scan_like(6, 3), "png")));
        handle = picture.handle();
        EXPECT_EQ(imaging::Width(handle), 6);
    }
    EXPECT_EQ(imaging::Width(handle), -1);
}

TEST(Imaging, UnknownHandlesAreHarmless) {
    QTemporaryDir dir;
    // The empty handle, a negative one and a large number that no load here has returned.
    for (int handle : {0, -3, 987654}) {
        EXPECT_EQ(imaging::Width(handle), -1);
        EXPECT_EQ(imaging::Height(handle), -1);
        // Refused before anything is written: the folder is still empty at the end.
        EXPECT_EQ(imaging::SaveFile(handle, dir.path() + "/x.bmp"), 0);
        EXPECT_EQ(imaging::correct(handle, 1), 0.0f);
        // Releasing a handle that names nothing must have no effect.
        imaging::Release(handle);
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(Imaging, HandlesAreDistinctAndNotReusedAfterRelease) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/p.png";
    ASSERT_TRUE(write_file(path, encoded(scan_like(4, 4), "png")));
    const int a = imaging::LoadFile(path);
    const int b = imaging::LoadFile(path);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    // Loading one file twice gives two separate pictures, so releasing one leaves the other
    // usable, as the width of b shows below.
    EXPECT_NE(a, b);
    imaging::Release(a);
    const int c = imaging::LoadFile(path);
    // A released number is not given to the next picture, so a stale handle cannot reach somebody
    // else's picture.
    EXPECT_NE(c, a);
    EXPECT_EQ(imaging::Width(b), 4);
    imaging::Release(b);
    imaging::Release(c);
    EXPECT_EQ(imaging::LoadFile(dir.path() + "/missing.png"), 0);
}

TEST(Imaging, SaveFileWritesTheFormatOfTheExtension) {
    QTemporaryDir dir;
    const QImage source = scan_like(13, 9);
    ASSERT_TRUE(write_file(dir.path() + "/src.bmp", encode_bmp24(source)));
    const int handle = imaging::LoadFile(dir.path() + "/src.bmp");
    ASSERT_GT(handle, 0);
    struct Case {
        const char* name;
        const char* signature;
    };
    // A name without an extension and one with an unknown extension both fall back to BMP.
    for (const Case c : {Case{"a.bmp", "BM"}, Case{"b", "BM"}, Case{"c.xyz", "BM"}, Case{"d.png", "\x89PNG"},
                         Case{"e.jpg", "\xFF\xD8"}}) {
        const QString path = dir.path() + "/" + c.name;
        ASSERT_EQ(imaging::SaveFile(handle, path), 1) << c.name;
        const QByteArray bytes = read_file(path);
        EXPECT_TRUE(bytes.startsWith(c.signature)) << c.name;
        const QImage back = decoded(bytes);
        EXPECT_EQ(back.size(), source.size()) << c.name;
        // The JPEG is checked by size alone because its pixels are not exact. The QByteArray makes
        // this a comparison of contents; two char pointers would compare addresses.
        if (QByteArray(c.signature) != "\xFF\xD8") EXPECT_TRUE(same_pixels(back, source)) << c.name;
    }
    // The handle is still valid here, so the 0 is due to the missing folder.
    EXPECT_EQ(imaging::SaveFile(handle, dir.path() + "/missing/x.bmp"), 0);
    imaging::Release(handle);
}

}  // namespace
}  // namespace varudo::test
