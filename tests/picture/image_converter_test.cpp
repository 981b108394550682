// The format converter: the three conversions, their failure codes, and that no file is
// ever replaced or left half written.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "picture/image_converter.h"
#include "sample_pictures.h"
#include "support/test_platform.h"

// Every sync of a file or folder while `recording`: what the descriptor names, and whether
// `watched` had its name at that moment. The program's own calls land here and go on to the
// system's.
namespace sync_log {
struct Entry {
    std::string path;
    bool watched_there;
};
std::mutex mutex;
bool recording = false;
std::string watched;
std::vector<Entry> entries;
}  // namespace sync_log

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    {
        const std::lock_guard<std::mutex> lock(sync_log::mutex);
        if (sync_log::recording) {
            char name[4096] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
            sync_log::entries.push_back(
                {n > 0 ? std::string(name, size_t(n)) : std::string(), ::access(sync_log::watched.c_str(), F_OK) == 0});
        }
    }
    return real(fd);
}

namespace varudo::test {
namespace {

// Names the converter call to make, so that one set of test bodies can drive to_jpeg, to_bmp and
// to_png.
enum class Target { jpeg, bmp, png };

// One row of the parameter table. The signature is compared as a C string, so it must not contain
// a zero byte; the extension carries its dot because it is appended directly to a file name.
struct Conversion {
    const char* name;
    Target target;
    const char* extension;
    const char* signature;
};

const Conversion kConversions[] = {
    {"jpeg", Target::jpeg, ".jpg", "\xFF\xD8\xFF"},
    {"bmp", Target::bmp, ".bmp", "BM"},
    {"png", Target::png, ".png", "\x89PNG\r\n\x1a\n"},
};

// googletest finds this by argument lookup and prints the name in failure messages in place of a
// dump of the struct's bytes.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

// Maps a target to its converter call. The quality reaches to_jpeg alone, and PNG is requested at
// 24 bits per pixel because other depths are refused. The return after the switch is reached only
// by a value outside the enumerators.
int run(FormatConverter& converter, Target target, const QString& source, const QString& path, int quality = 100) {
    switch (target) {
    case Target::jpeg: return converter.to_jpeg(source, path, quality);
    case Target::bmp: return converter.to_bmp(source, path);
    case Target::png: return converter.to_png(source, path, 24);
    }
    return 0;
}

// The first quantisation table of a JPEG file (64 values in zigzag order).
std::vector<int> first_quant_table(const QByteArray& jpeg) {
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    // The walk starts behind the two-byte start marker. Each segment is FF, a marker byte and a
    // big-endian length that counts itself but not the marker, hence the step of 2 + length: a
    // table segment of length 67 moves i on by 69.
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        if (p[i] != 0xFF) return {};
        const int marker = p[i + 1];
        const int length = p[i + 2] << 8 | p[i + 3];
        // DB marks a quantisation table segment. The high half of the next byte is the precision,
        // 0 meaning one byte per value; the low half, the table's id, is not looked at. The values
        // begin right after that byte, at i + 5.
        if (marker == 0xDB && (p[i + 4] >> 4) == 0) return std::vector<int>(p + i + 5, p + i + 5 + 64);
        // DA starts the scan. Compressed data without length fields follows it, so the walk cannot
        // go on; the empty vector tells the caller that no table was found.
        if (marker == 0xDA) return {};
        i += 2 + length;
    }
    return {};
}

// Sources live in the platform's folder and results in a separate save folder, so listing the save
// folder shows just what the converter left there. The platform is declared before the source path
// because that path's initialiser uses it.
struct ConverterFixture : ::testing::Test {
    TestPlatform tp;
    QTemporaryDir save;                 // the save folder
    QImage page = scan_like(301, 517);  // several bands, neither side a multiple of 16
    QString source = tp.path_of("photo.tem");
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // source file.
    void SetUp() override { ASSERT_TRUE(write_file(source, encode_bmp24(page))); }
    // The name is fixed within a test; two conversions to the same format therefore collide unless
    // the first result is removed.
    QString target(const char* extension) const { return save.path() + "/20240105090307" + extension; }
};

// Joins the fixture to the parameter, so each TEST_P below runs once per row of kConversions with
// fresh folders.
class Conversions : public ConverterFixture, public ::testing::WithParamInterface<Conversion> {};

TEST_P(Conversions, WritesAFileThatDecodesToThePicture) {
    const Conversion c = GetParam();
    ASSERT_EQ(run(*tp.converter, c.target, source, target(c.extension)), convert_ok);
    // Comparing the full listing, not just looking for the file, also catches a working file left
    // beside the result.
    EXPECT_EQ(entries(save.path()), QStringList{QString("20240105090307") + c.extension});
    const QByteArray bytes = read_file(target(c.extension));
    EXPECT_TRUE(bytes.startsWith(c.signature));
    const QImage back = decoded(bytes);
    ASSERT_EQ(back.size(), page.size());
    if (c.target == Target::jpeg) {
        // Exactly what Qt's encoder gives for the whole page at that quality.
        EXPECT_TRUE(same_pixels(back, decoded(encoded(page, "jpeg", 100))));
        // JPEG loses detail, so the decoded page is also held close to the original; matching Qt's
        // output alone would not show that the right picture was converted.
        EXPECT_LT(mean_difference(back, page), 4.0);
    } else {
        // BMP and PNG are lossless here, so the pixels must match exactly.
        EXPECT_TRUE(same_pixels(back, page));
    }
    // The source stays as it was.
    EXPECT_EQ(read_file(source), QByteArray(encode_bmp24(page)));
}

TEST_P(Conversions, ExistingTargetIsNeverReplaced) {
    const Conversion c = GetParam();
    const QString path = target(c.extension);
    ASSERT_EQ(run(*tp.converter, c.target, source, path), convert_ok);
    const QByteArray first = read_file(path);
    // A second save within the same second: same name, another picture.
    ASSERT_TRUE(write_file(source, encode_bmp24(scan_like(40, 30, 99))));
    // The source now holds a 40 by 30 picture, so a replaced file would differ from the bytes kept
    // in first.
    EXPECT_EQ(run(*tp.converter, c.target, source, path), convert_target_exists);
    EXPECT_EQ(read_file(path), first);
    EXPECT_EQ(entries(save.path()).size(), 1);
    // A folder of that name is not replaced either.
    ASSERT_TRUE(QDir(save.path()).mkdir("taken" + QString(c.extension)));
    EXPECT_EQ(run(*tp.converter, c.target, source, save.path() + "/taken" + c.extension), convert_target_exists);
    // The two entries are the first result and the folder; the refused conversions added nothing.
    EXPECT_EQ(entries(save.path()).size(), 2);
}

// Success is answered only once the new name is on the disk: the file is synced before it
// gets the name, and its folder after.
TEST_P(Conversions, TheFolderIsSyncedAfterTheFileGotItsName) {
    const Conversion c = GetParam();
    {
        const std::lock_guard<std::mutex> lock(sync_log::mutex);
        sync_log::entries.clear();
        sync_log::watched = QFile::encodeName(target(c.extension)).toStdString();
        sync_log::recording = true;
    }
    const int result = run(*tp.converter, c.target, source, target(c.extension));
    const std::lock_guard<std::mutex> lock(sync_log::mutex);
    sync_log::recording = false;
    ASSERT_EQ(result, convert_ok);
    ASSERT_GE(sync_log::entries.size(), 2u);
    const sync_log::Entry& file = sync_log::entries[sync_log::entries.size() - 2];
    const sync_log::Entry& folder = sync_log::entries.back();
    EXPECT_NE(file.path.find(".part"), std::string::npos) << file.path;
    EXPECT_FALSE(file.watched_there);
    EXPECT_EQ(folder.path, QFile::encodeName(QFileInfo(save.path()).canonicalFilePath()).toStdString());
    EXPECT_TRUE(folder.watched_there);
}

TEST_P(Conversions, UnreadableSourceGivesCode2AndNoFile) {
    const Conversion c = GetParam();
    ASSERT_TRUE(write_file(tp.path_of("empty.tem"), QByteArray()));
    ASSERT_TRUE(write_file(tp.path_of("garbage.tem"), QByteArray(5000, 'x')));
    // The first 200 bytes of a PNG keep a valid signature, so this source looks right at the start
    // and fails only when it is decoded further.
    ASSERT_TRUE(write_file(tp.path_of("half.tem"), encoded(page, "png").left(200)));
    for (const char* name : {"missing.tem", "empty.tem", "garbage.tem", "half.tem"}) {
        EXPECT_EQ(run(*tp.converter, c.target, tp.path_of(name), target(c.extension)), convert_source_unreadable)
            << name;
    }
    // A folder as the source: the path exists but holds no picture bytes.
    EXPECT_EQ(run(*tp.converter, c.target, save.path(), target(c.extension)), convert_source_unreadable);
    EXPECT_TRUE(entries(save.path()).isEmpty());
}

TEST_P(Conversions, UnusableFolderGivesCode3) {
    const Conversion c = GetParam();
    ASSERT_TRUE(write_file(save.path() + "/plain", "x"));
    // Three ways a folder can be unusable: it does not exist, the path names a plain file, or a
    // plain file stands in the middle of the path.
    const QString folders[] = {save.path() + "/missing", save.path() + "/plain", save.path() + "/plain/below"};
    for (const QString& folder : folders) {
        EXPECT_EQ(run(*tp.converter, c.target, source, folder + "/name" + c.extension), convert_folder_unusable)
            << folder.toStdString();
    }
    // The plain file is still the sole entry, so the missing folder was not created on the way.
    EXPECT_EQ(entries(save.path()), QStringList{"plain"});
}

// A file size limit makes every write beyond it fail, as a full disk does: at the first
// bytes, or only at the very last one.
TEST_P(Conversions, FullDiskGivesCode4AndLeavesNoFile) {
    const Conversion c = GetParam();
    // An unlimited run first measures the finished file, from which the second limit is derived.
    // The result is then removed, because an existing target would give a different code.
    ASSERT_EQ(run(*tp.converter, c.target, source, target(c.extension)), convert_ok);
    const qint64 whole = QFileInfo(target(c.extension)).size();
    ASSERT_TRUE(QFile::remove(target(c.extension)));
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the converter can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // With 4096 the output fails early; with whole - 1 everything fits except the last byte, so an
    // error that shows up only at the end of writing must be noticed too.
    for (const qint64 limit : {qint64(4096), whole - 1}) {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = run(*tp.converter, c.target, source, target(c.extension));
        // The limit applies to the whole process, so it is lifted before the expectations, whose
        // own output might otherwise be cut off.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(result, convert_encode_failed) << "limit " << limit;
        EXPECT_TRUE(entries(save.path()).isEmpty()) << entries(save.path()).join(' ').toStdString();
    }
}

// The counterpart of run for sources held in memory. Quality 100 and 24 bits repeat what run uses
// by default, which makes the resulting files comparable byte for byte.
int run_pending(FormatConverter& converter, Target target, const PendingSource& source, const QString& path) {
    switch (target) {
    case Target::jpeg: return converter.to_jpeg(source, path, 100);
    case Target::bmp: return converter.to_bmp(source, path);
    case Target::png: return converter.to_png(source, path, 24);
    }
    return 0;
}

// A source still being written is converted from memory into the very file that converting
// the written file gives, whether it comes as the picture or as the file's bytes; a source
// whose write failed is waited for and not converted.
TEST_P(Conversions, PendingSourceGivesTheFileOfTheWrittenOne) {
    const Conversion c = GetParam();
    ImageConverter converter;
    ASSERT_EQ(run(converter, c.target, source, target(c.extension)), convert_ok);
    const QByteArray from_file = read_file(target(c.extension));
    // Each conversion here reuses one path, and an existing target is refused, so the file is
    // removed between runs.
    QFile::remove(target(c.extension));

    int waits = 0;
    bool write_ok = true;
    // Stands in for the pending write. It captures by reference, so changing write_ok later alters
    // the answer of sources already built, and each call counts into the same waits.
    const auto written = [&] {
        ++waits;
        return write_ok;
    };
    // The same page in three forms: as a picture, as the bytes of a BMP, and as a picture with
    // another pixel layout, which must not show in the output.
    const PendingSource as_picture{source, page, {}, written};
    const PendingSource as_bytes{source, {}, encode_bmp24(page), written};
    const PendingSource as_other_format{source, page.convertToFormat(QImage::Format_ARGB32), {}, written};
    for (const PendingSource* pending : {&as_picture, &as_bytes, &as_other_format}) {
        ASSERT_EQ(run_pending(converter, c.target, *pending, target(c.extension)), convert_ok);
        EXPECT_TRUE(read_file(target(c.extension)) == from_file);
        QFile::remove(target(c.extension));
    }
    // One wait for each of the three conversions: a successful conversion also asks whether the
    // source was written, and asks just once.
    EXPECT_EQ(waits, 3);

    write_ok = false;
    EXPECT_EQ(run_pending(converter, c.target, as_picture, target(c.extension)), convert_temp_unwritable);
    const PendingSource garbage{source, {}, QByteArray(5000, 'x'), written};
    // With both faults present, a failed write and bytes that do not decode, the failed write
    // decides the code. Once the write succeeds, the same bytes give the unreadable code.
    EXPECT_EQ(run_pending(converter, c.target, garbage, target(c.extension)), convert_temp_unwritable);
    write_ok = true;
    EXPECT_EQ(run_pending(converter, c.target, garbage, target(c.extension)), convert_source_unreadable);
    // Three more conversions, three more waits: the failing ones ask once each as well.
    EXPECT_EQ(waits, 6);
    EXPECT_TRUE(entries(save.path()).isEmpty());
}

// The row's name becomes the test's suffix, so names in kConversions must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, Conversions, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterFixture, JpegQualityIsTheOneGiven) {
    struct Case {
        int quality;
        // The values follow the usual libjpeg scaling of the base entry 16. Quality 10 scales by
        // 500 percent to 80, 50 by 100 percent to 16, 90 by 20 percent to 3.2, rounded to 3, and
        // 100 by 0 percent, raised to the minimum of 1.
        int first_luma;  // the DC entry of the luminance table
    };
    qint64 previous_size = 0;
    // The qualities must stay in rising order, because each file is expected to be larger than the
    // one before it.
    for (const Case c : {Case{10, 80}, Case{50, 16}, Case{90, 3}, Case{100, 1}}) {
        const QString path = save.path() + "/q" + QString::number(c.quality) + ".jpg";
        ASSERT_EQ(tp.converter->to_jpeg(source, path, c.quality), convert_ok);
        const QByteArray bytes = read_file(path);
        const std::vector<int> table = first_quant_table(bytes);
        // Must be fatal: first_quant_table returns an empty vector when it finds no table, and the
        // next line reads its first entry.
        ASSERT_EQ(table.size(), 64u) << c.quality;
        EXPECT_EQ(table[0], c.first_luma) << c.quality;
        if (c.quality == 100) EXPECT_EQ(std::count(table.begin(), table.end(), 1), 64);
        EXPECT_GT(bytes.size(), previous_size) << c.quality;
        previous_size = bytes.size();
    }
    const double coarse = mean_difference(decoded_file(save.path() + "/q10.jpg"), page);
    const double fine = mean_difference(decoded_file(save.path() + "/q100.jpg"), page);
    EXPECT_GT(coarse, 2 * fine);
}

TEST_F(ConverterFixture, PngOnlyAt24BitsPerPixel) {
    // The source itself is good, so the code comes from the depth alone.
    for (int bits : {0, 8, 32}) EXPECT_EQ(tp.converter->to_png(source, target(".png"), bits), convert_encode_failed);
    EXPECT_TRUE(entries(save.path()).isEmpty());
}

TEST_F(ConverterFixture, SourcesInOtherFormsConvertToTheirPixels) {
    const QImage small = scan_like(45, 70, 5);
    // A top-down BMP: negative height, rows from the top.
    QByteArray top_down = encode_bmp24(small);
    {
        // 45 pixels take 135 bytes, padded to a multiple of four: 136.
        const int row = bmp24_row_bytes(45);
        QByteArray flipped = top_down.left(54);
        // The bottom-up file stores the top row last, so copying rows from 69 down to 0 puts the
        // top row first. The 54 bytes skipped are the file header of 14 and the info header of 40.
        for (int y = 69; y >= 0; --y) flipped += top_down.mid(54 + y * row, row);
        const qint32 h = -70;
        // The height lies at offset 22, eight bytes into the info header; its negative sign tells
        // a reader that rows run from the top.
        std::memcpy(flipped.data() + 22, &h, 4);
        top_down = flipped;
    }
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"bottom-up.bmp", encode_bmp24(small)},
                          {"top-down.bmp", top_down},
                          {"source.png", encoded(small, "png")},
                          {"source.jpg", encoded(small, "jpeg", 80)}};
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(tp.path_of(c.name), c.bytes));
        // The whole source name is kept in the target; otherwise source.png and source.jpg would
        // share one target and the second would be refused.
        const QString path = save.path() + "/" + c.name + ".png";
        ASSERT_EQ(tp.converter->to_png(tp.path_of(c.name), path, 24), convert_ok) << c.name;
        // Compared with the decoded source bytes, not with small, because the JPEG source has
        // already lost detail.
        EXPECT_TRUE(same_pixels(decoded_file(path), decoded(c.bytes))) << c.name;
    }
}

// Checks what a PNG reader may let pass: every chunk's CRC, and the whole compressed stream
// (its check sum included) inflating to exactly the filtered rows.
bool png_stream_sound(const QByteArray& png, int width, int height) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData());
    QByteArray stream;
    qsizetype at = 8;
    bool ended = false;
    // A chunk takes at least 12 bytes: length, type and CRC of four each. The loop also ends at
    // IEND, so bytes behind it are left for the size check at the end.
    while (at + 12 <= png.size() && !ended) {
        const quint32 length = quint32(p[at]) << 24 | quint32(p[at + 1]) << 16 | quint32(p[at + 2]) << 8 | p[at + 3];
        if (at + 12 + qsizetype(length) > png.size()) return false;
        // The CRC covers the type and the data but not the length field, hence the start at 4 and
        // the count of 4 + length.
        const uLong crc = crc32(0L, p + at + 4, uInt(4 + length));
        const qsizetype end = at + 8 + length;
        if (crc != (quint32(p[end]) << 24 | quint32(p[end + 1]) << 16 | quint32(p[end + 2]) << 8 | p[end + 3]))
            return false;
        const QByteArray type = png.mid(at + 4, 4);
        // The data of the IDAT chunks forms one zlib stream, so it is joined before inflating.
        if (type == "IDAT") stream += png.mid(at + 8, length);
        ended = type == "IEND";
        at = end + 4;
    }
    // Each row has one filter byte before its three bytes per pixel: 17 by 300 gives 300 * 52 =
    // 15600.
    uLongf raw_size = uLongf(height) * uLongf(3 * width + 1);
    // The spare byte exposes a stream that is too long: it then yields raw_size + 1 bytes or runs
    // out of room, and either fails the final comparison.
    std::vector<Bytef> raw(raw_size + 1);
    uLongf got = raw_size + 1;
    return ended && at == png.size() &&
           uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())) ==
               Z_OK &&
           got == raw_size;
}

// Warnings of Qt's decoders (a corrupt stream is reported so, not refused).
QStringList decoder_warnings;
// Qt takes a plain function with no user data as its handler, so the texts go into a list outside
// it.
void record_warning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) decoder_warnings << text;
}

// Pictures cut into bands and encoded side by side come out as one valid file with the same
// pixels as one encoded whole.
TEST(Encoders, BandsJoinIntoTheSamePicture) {
    const QtMessageHandler previous = qInstallMessageHandler(record_warning);
    struct Size {
        int width;
        int height;
    };
    // The sizes cover a single pixel, sides just past a multiple of 16 (17, 33, 129), and sides
    // that are exact multiples (640, 1024).
    for (const Size s : {Size{1, 1}, Size{17, 300}, Size{301, 517}, Size{640, 1024}, Size{33, 129}}) {
        const QImage page = scan_like(s.width, s.height, unsigned(s.width));
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const QImage bgr = page.convertToFormat(QImage::Format_BGR888);
        const QImage whole_jpeg = decoded(encoded(rgb, "jpeg", 90));
        ASSERT_FALSE(whole_jpeg.isNull());
        // Eight threads meet even the 1 by 1 picture, so there can be more threads than rows to
        // share out.
        for (int threads : {1, 2, 3, 8}) {
            // Both channel orders must give the same picture; a swap of red and blue would show in
            // one of them.
            for (const QImage* form : {&rgb, &bgr}) {
                const PixelRows rows = rows_of(*form);
                EXPECT_TRUE(same_pixels(decoded(encode_jpeg(rows, 90, threads)), whole_jpeg))
                    << s.width << "x" << s.height << " threads " << threads;
                const PictureBytes png = encode_png24(rows, threads);
                EXPECT_TRUE(same_pixels(decoded(png), page)) << s.width << "x" << s.height << " threads " << threads;
                EXPECT_TRUE(png_stream_sound(png, s.width, s.height))
                    << s.width << "x" << s.height << " threads " << threads;
                EXPECT_TRUE(same_pixels(decoded(encode_bmp(rows)), page));
            }
        }
    }
    // The handler is global to the process, so the previous one is put back before the collected
    // warnings are judged.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(decoder_warnings.isEmpty()) << decoder_warnings.join('\n').toStdString();
    // Rows without a picture give empty bytes from each encoder.
    EXPECT_TRUE(encode_jpeg(PixelRows{}, 90, 4).isEmpty());
    EXPECT_TRUE(encode_png24(PixelRows{}, 4).isEmpty());
    EXPECT_TRUE(encode_bmp(PixelRows{}).isEmpty());
}

// A sink that keeps what it is given and fails from its `fail_at`-th piece on.
struct RecordingSink : JpegSink {
    QByteArray file;
    int pieces = 0;
    int restarts = 0;
    // Counted from 0; -1 means that no piece fails.
    int fail_at = -1;
    bool put(const char* data, qsizetype size) override {
        // The count rises even for a refused piece. With fail_at 2, pieces 0 and 1 are kept, the
        // third call matches before the increment, and later calls are caught by the second test.
        if (pieces++ == fail_at || (fail_at >= 0 && pieces > fail_at)) return false;
        file.append(data, size);
        return true;
    }
    // Drops what was collected, so a file begun again does not follow the remains of the first
    // attempt. A sink set to fail refuses this too.
    bool restart() override {
        ++restarts;
        file.clear();
        return fail_at < 0;
    }
};

// The file handed over piece by piece while the bands are encoded is byte for byte the one
// encoded in memory; a sink that fails part way ends the encoding with a failure.
TEST(Encoders, JpegGoesToItsSinkFrontToBack) {
    const QImage page = scan_like(640, 1024, 7u).convertToFormat(QImage::Format_RGB32);
    for (int threads : {1, 4}) {
        RecordingSink sink;
        ASSERT_TRUE(encode_jpeg_to(rows_of(page), 90, threads, sink));
        EXPECT_TRUE(sink.file == encode_jpeg(rows_of(page), 90, threads)) << threads;
        // More than four pieces shows that the file did not arrive as one block, and keeps the
        // four failure points below distinct: with 5 pieces they are 0, 1, 2 and 4.
        EXPECT_GT(sink.pieces, 4) << threads;
        EXPECT_EQ(sink.restarts, 0);
        // The points come from the successful run just made with the same thread count, so the
        // last one refuses exactly the final piece.
        for (int fail_at : {0, 1, sink.pieces / 2, sink.pieces - 1}) {
            RecordingSink failing;
            failing.fail_at = fail_at;
            EXPECT_FALSE(encode_jpeg_to(rows_of(page), 90, threads, failing)) << threads << " " << fail_at;
        }
    }
}

}  // namespace
}  // namespace varudo::test
