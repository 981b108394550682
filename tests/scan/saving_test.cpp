// Saving the preview or given picture bytes into the save folder under time-stamp names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/converter.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "saving_fixture.h"

namespace varudo {
namespace {

using test::file_bytes;
using test::kExtensions;
using test::SavingWindow;
using test::two_colour_picture;

// The digits run from the year down to the second, here 2024-01-05 09:03:07, so two saves within
// one second ask for the same name.
const QString kName = QStringLiteral("20240105090307");  // the scripted clock's start
const QString kSuccess = QStringLiteral("文件保存成功,文件名为 ");
// The converter's or the saver's code follows as a decimal number, so a forced 9 ends the text
// with 9.
const QString kFailure = QStringLiteral("文件保存是失败,错误代码：");
// Red and blue lie 180 + 10 + 180 = 370 apart, far beyond the 30 allowed for JPEG, so swapped
// halves or the wrong picture cannot pass for the right one.
const QRgb kRed = qRgb(200, 30, 30);
const QRgb kBlue = qRgb(20, 40, 210);

enum class Saver { manual, bytes, after_scan };

const char* saver_name(Saver s) {
    switch (s) {
    case Saver::manual: return "manual_save";
    case Saver::bytes: return "save_picture_bytes";
    case Saver::after_scan: return "save_after_scan";
    }
    // No listed saver gets here; the line gives the function a value on every path.
    return "";
}

// Runs one saver; the bytes saver saves `bytes`, the others the preview.
void run_saver(SavingWindow& f, Saver saver, const PictureBytes& bytes) {
    // The manual and after-scan savers ignore the bytes, which is why the tests can pass them for
    // all three.
    switch (saver) {
    case Saver::manual: f.w->manual_save(); break;
    case Saver::bytes: f.w->save_picture_bytes(bytes); break;
    case Saver::after_scan: f.w->save_after_scan(); break;
    }
}

// A picture file that decodes to `expected`: exactly for BMP and PNG, near enough for JPEG.
void expect_picture_file(const QString& path, int format, const QImage& expected) {
    const QImage saved(path);
    // A failed ASSERT leaves this helper alone; the calling test carries on with its next check.
    ASSERT_FALSE(saved.isNull()) << path.toStdString();
    ASSERT_EQ(saved.size(), expected.size());
    if (format == format_jpg) {
        // Samples the middle of each half, away from the edge where JPEG blurs the colours: for 64
        // x 48 these are (16, 24) and (48, 24), with the edge at x = 32.
        for (const QPoint at : {QPoint(expected.width() / 4, expected.height() / 2),
                                QPoint(expected.width() * 3 / 4, expected.height() / 2)}) {
            const QRgb a = saved.pixel(at), b = expected.pixel(at);
            EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)),
                      30);
        }
    } else {
        // Both sides are brought to RGB32 because images in different pixel formats do not compare
        // equal even when they show the same colours.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }
}

// What each saver reports, by batch mode and outcome.
struct ReportCase {
    Saver saver;
    // The mode set before the saver runs; batch_mode_after holds what must remain.
    int batch_mode;
    bool fails;
    bool row;              // a history row is added
    bool success_message;  // "文件保存成功,..." is shown
    // Compared just where success_message is true. It pins the order of steps: 1 means the row is
    // added before the box opens, 0 means after it.
    int rows_at_message;   // rows already in the list when the message box opens
    int batch_mode_after;
    bool debug_line;  // the saver writes its line to the debug log
};

// Three savers, two batch modes and two outcomes give twelve rows. A failure never adds a row and
// the manual saver always ends batch mode, while the other two leave it alone. In batch mode a
// successful manual save adds neither row nor message, but the after-scan saver still adds its
// row.
const ReportCase kReportCases[] = {
    // saver            batch fails  row    success rows@msg batch' debug
    {Saver::manual, 0, false, true, true, 1, 0, true},       {Saver::manual, 1, false, false, false, 0, 0, true},
    {Saver::manual, 0, true, false, false, 0, 0, true},      {Saver::manual, 1, true, false, false, 0, 0, true},
    {Saver::bytes, 0, false, true, false, 0, 0, false},      {Saver::bytes, 1, false, true, false, 0, 1, false},
    {Saver::bytes, 0, true, false, false, 0, 0, false},      {Saver::bytes, 1, true, false, false, 0, 1, false},
    {Saver::after_scan, 0, false, true, true, 0, 0, false},  {Saver::after_scan, 1, false, true, false, 0, 1, false},
    {Saver::after_scan, 0, true, false, false, 0, 0, false}, {Saver::after_scan, 1, true, false, false, 0, 1, false},
};

// The line carries the bare file name without its folder. PNG has one wording for both outcomes,
// so for that format the log does not tell a failure from a success.
QString expected_debug_line(int format, bool ok) {
    const QString file = kName + QLatin1String(kExtensions[format]) + QStringLiteral(" 】");
    if (format == format_png) return QStringLiteral("   保存文件 【 ") + file;
    return (ok ? QStringLiteral("   保存文件成功 【 ") : QStringLiteral("   保存文件失败 【 ")) + file;
}

TEST(Saving, EachSaverReportsByBatchModeAndOutcomeInEveryFormat) {
    const QImage preview = two_colour_picture(64, 48, kRed, kBlue);
    const QImage given = two_colour_picture(40, 30, kBlue, kRed);
    for (const ReportCase& c : kReportCases) {
        for (int format = 0; format < 3; ++format) {
            SCOPED_TRACE(testing::Message() << saver_name(c.saver) << " batch " << c.batch_mode
                                            << (c.fails ? " failing" : " succeeding") << " " << kExtensions[format]);
            SavingWindow f;
            f.set_format(format);
            f.switch_debug_on();
            f.show_on_preview(preview);
            f.w->controls().thumbnail_box->set_picture({});
            f.w->scan_session().job.batch_mode = c.batch_mode;
            f.converter.forced = c.fails ? 9 : 0;
            std::vector<int> rows_at_message;
            f.tp.dialogs.on_message = [&](const ScriptedDialogs::Shown&) { rows_at_message.push_back(f.rows()); };

            run_saver(f, c.saver, encode_bmp24(given));

            const QString file_name = kName + QLatin1String(kExtensions[format]);
            const QString target = f.save_folder() + QLatin1Char('/') + file_name;
            const QImage& saved_picture = c.saver == Saver::bytes ? given : preview;

            // The one conversion: from the temporary file to the target, with its option.
            ASSERT_EQ(f.converter.calls.size(), 1u);
            const auto& call = f.converter.calls[0];
            EXPECT_EQ(call.kind, QStringList({"jpeg", "bmp", "png"})[format]);
            EXPECT_EQ(call.source, f.tp.path_of(QStringLiteral("photo.tem")));
            EXPECT_EQ(call.target, target);
            EXPECT_EQ(call.option, format == format_jpg ? 100 : format == format_png ? 24 : 0);
            // The temporary file holds the saved picture afterwards, whatever the outcome.
            EXPECT_EQ(load_picture(file_bytes(call.source)), saved_picture.convertToFormat(QImage::Format_RGB32));

            // Messages: at most one, with the OK button and no icon.
            const auto texts = f.tp.dialogs.texts();
            if (c.fails) {
                EXPECT_EQ(texts, std::vector<QString>{kFailure + QStringLiteral("9")});
            } else if (c.success_message) {
                EXPECT_EQ(texts, std::vector<QString>{kSuccess + file_name});
                ASSERT_EQ(rows_at_message.size(), 1u);
                EXPECT_EQ(rows_at_message[0], c.rows_at_message);
            } else {
                EXPECT_TRUE(texts.empty());
            }
            for (const auto& m : f.tp.dialogs.messages) {
                EXPECT_EQ(m.buttons, Buttons::ok);
                EXPECT_EQ(m.icon, Icon::none);
            }

            // The row names the file, which exists and holds the picture.
            ASSERT_EQ(f.rows(), c.row ? 1 : 0);
            if (c.row) {
                EXPECT_EQ(f.row_number(0), QStringLiteral("1"));
                EXPECT_EQ(f.row_path(0), target);
            }
            if (!c.fails) {
                expect_picture_file(target, format, saved_picture);
            } else {
                EXPECT_TRUE(f.saved_files().isEmpty());
            }

            EXPECT_EQ(f.w->scan_session().job.batch_mode, c.batch_mode_after);
            EXPECT_EQ(f.debug_messages(),
                      c.debug_line ? QStringList{expected_debug_line(format, !c.fails)} : QStringList{});
            // Only the scan saver renews the thumbnail, on every path.
            if (c.saver == Saver::after_scan) {
                EXPECT_EQ(f.w->controls().thumbnail_box->picture(), f.w->controls().preview_canvas->snapshot());
            } else {
                EXPECT_TRUE(f.w->controls().thumbnail_box->picture().isEmpty());
            }
        }
    }
}

TEST(Saving, JpegQualityIsTheSliderPositionTimesTen) {
    // Both ends of the range and one value between them.
    const struct { int position, quality; } cases[] = {{1, 10}, {4, 40}, {10, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        SavingWindow f;
        f.set_format(format_jpg);
        f.show_on_preview(two_colour_picture(32, 32, kRed, kBlue));
        f.w->controls().quality_slider->setValue(c.position);
        f.w->manual_save();
        const QByteArray jpeg = file_bytes(f.save_folder() + QLatin1Char('/') + kName + QStringLiteral(".jpg"));
        ASSERT_FALSE(jpeg.isEmpty());
        // The quality is read back from the file's quantisation table, so this covers the real
        // encoder and not just the number handed to it. At quality 40 the scale is 5000 / 40 =
        // 125, and the first entry 16 becomes (16 * 125 + 50) / 100 = 20.
        EXPECT_EQ(test::jpeg_quality_of(jpeg), c.quality);
    }
}

TEST(Saving, NoFormatSelectedOnlyWritesTheTemporaryFile) {
    const QImage preview = two_colour_picture(20, 10, kRed, kBlue);
    const QImage given = two_colour_picture(12, 8, kBlue, kRed);
    for (Saver saver : {Saver::manual, Saver::bytes, Saver::after_scan}) {
        SCOPED_TRACE(saver_name(saver));
        SavingWindow f;
        f.set_format(-1);
        f.switch_debug_on();
        f.show_on_preview(preview);
        f.w->scan_session().job.batch_mode = true;
        run_saver(f, saver, encode_bmp24(given));

        EXPECT_TRUE(f.converter.calls.empty());
        EXPECT_TRUE(f.tp.dialogs.messages.empty());
        EXPECT_EQ(f.rows(), 0);
        EXPECT_TRUE(f.debug_messages().isEmpty());
        EXPECT_TRUE(f.saved_files().isEmpty());
        EXPECT_EQ(load_picture(file_bytes(f.tp.path_of(QStringLiteral("photo.tem")))),
                  (saver == Saver::bytes ? given : preview).convertToFormat(QImage::Format_RGB32));
        // The closing steps still run.
        EXPECT_EQ(f.w->scan_session().job.batch_mode, saver != Saver::manual);
        EXPECT_EQ(f.w->controls().thumbnail_box->picture().isEmpty(), saver != Saver::after_scan);
    }
}

TEST(Saving, SecondSaveWithinTheSameSecondFailsAndKeepsTheFirstFile) {
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(kExtensions[format]);
        SavingWindow f;
        f.set_format(format);
        f.show_on_preview(two_colour_picture(30, 20, kRed, kBlue));
        f.w->manual_save();
        const QString target = f.save_folder() + QLatin1Char('/') + kName + QLatin1String(kExtensions[format]);
        const QByteArray first = file_bytes(target);
        // An empty first file would let the comparison after the second save pass without proving
        // anything.
        ASSERT_FALSE(first.isEmpty());

        // The name has no milliseconds, so 999 of them leave it at 20240105090307.
        f.tp.clock.advance(999);  // still the same second
        // Another size with swapped colours, so overwriting the first file would change its bytes.
        f.show_on_preview(two_colour_picture(50, 40, kBlue, kRed));
        // Drops the first save's success message, leaving the second save's failure as the one
        // text to compare.
        f.forget_dialogs();
        f.w->manual_save();

        // No code is forced here; the refusal comes from the real converter finding its target
        // taken.
        EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{kFailure + QString::number(convert_target_exists)});
        EXPECT_EQ(file_bytes(target), first);
        EXPECT_EQ(f.saved_files(), QStringList{kName + QLatin1String(kExtensions[format])});
        EXPECT_EQ(f.rows(), 1);
    }
}

TEST(Saving, UnusableSaveFolderFailsWithItsCodeAndLeavesNoFile) {
    for (int format = 0; format < 3; ++format) {
        SavingWindow f;
        // A plain file where a folder is expected, a folder that does not exist, and a
        // system folder that takes no files even from the superuser.
        const QString plain = f.tp.path_of(QStringLiteral("plain.txt"));
        {
            QFile file(plain);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
        }
        // The first entry lies below a plain file and the second is that file itself, so neither
        // can be entered as a folder.
        const QString folders[] = {plain + QStringLiteral("/sub"), plain,
                                   f.tp.path_of(QStringLiteral("no such folder")), QStringLiteral("/proc")};
        f.set_format(format);
        f.show_on_preview(two_colour_picture(16, 16, kRed, kBlue));
        for (const QString& folder : folders) {
            SCOPED_TRACE(folder.toStdString() + kExtensions[format]);
            f.forget_dialogs();
            f.w->controls().save_folder_edit->setText(folder);
            f.w->manual_save();
            // The four causes share one code, so the message does not tell them apart.
            EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{kFailure + QString::number(convert_folder_unusable)});
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + kName + QLatin1String(kExtensions[format])));
            f.tp.clock.advance(1000);
        }
        // The save must neither overwrite nor remove the file that stands where a folder was
        // expected.
        EXPECT_EQ(file_bytes(plain), QByteArray("not a folder"));
        // A missing folder is not created on the way.
        EXPECT_FALSE(QFileInfo::exists(folders[2]));
        EXPECT_EQ(f.rows(), 0);
    }
}

TEST(Saving, UnwritableTemporaryFileIsReportedAndNothingIsConverted) {
    for (Saver saver : {Saver::manual, Saver::bytes, Saver::after_scan}) {
        SCOPED_TRACE(saver_name(saver));
        SavingWindow f;
        f.set_format(format_bmp);
        f.show_on_preview(two_colour_picture(16, 16, kRed, kBlue));
        // A save that works, then "photo.tem" turns into something that cannot be written.
        f.w->save_picture_bytes(encode_bmp24(two_colour_picture(8, 8, kBlue, kBlue)));
        ASSERT_EQ(f.rows(), 1);
        const QString temporary = f.tp.path_of(QStringLiteral("photo.tem"));
        ASSERT_TRUE(QFile::remove(temporary));
        // A folder of the same name cannot be opened for writing, whatever the user's rights, so
        // the failure does not depend on who runs the tests.
        ASSERT_TRUE(QDir().mkdir(temporary));
        // Forgets the first save's conversion, so an empty list means that the second save stopped
        // before converting.
        f.converter.calls.clear();
        // Moves to a fresh name, so the failure cannot be put down to a target that already
        // exists.
        f.tp.clock.advance(1000);

        run_saver(f, saver, encode_bmp24(two_colour_picture(8, 8, kRed, kRed)));

        EXPECT_TRUE(f.converter.calls.empty());
        EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>{kFailure + QString::number(convert_temp_unwritable)});
        EXPECT_EQ(f.rows(), 1);
        // The file from the first save is still there and no second one has joined it.
        EXPECT_EQ(f.saved_files().size(), 1);
    }
}

// What may stand at "photo.tem" instead of the program's own file: every save goes through as
// usual, never waits on a pipe, never writes into another file, and leaves "photo.tem" a
// file of its own holding the saved picture.
TEST(Saving, TemporaryFileThatIsALinkOrAPipeIsReplacedNotWrittenThrough) {
    struct Occupant {
        const char* name;
        void (*make)(const QString& temporary, const QString& other);
    };
    const Occupant occupants[] = {
        {"a link to an unrelated file", [](const QString& t, const QString& o) { ASSERT_TRUE(QFile::link(o, t)); }},
        {"a named pipe",
         [](const QString& t, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(t).constData(), 0600), 0); }},
    };
    for (const Occupant& o : occupants) {
        for (Saver saver : {Saver::manual, Saver::bytes, Saver::after_scan}) {
            SCOPED_TRACE(std::string(o.name) + ", " + saver_name(saver));
            SavingWindow f;
            f.set_format(format_bmp);
            const QImage picture = two_colour_picture(16, 16, kRed, kBlue);
            f.show_on_preview(picture);
            const QString temporary = f.tp.path_of(QStringLiteral("photo.tem"));
            const QString other = f.tp.path_of(QStringLiteral("unrelated.txt"));
            {
                QFile keep(other);
                ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
                keep.write("keep me");
            }
            QFile::remove(temporary);
            o.make(temporary, other);
            // A reader for the pipe comes only after a while, and must not have been needed.
            std::atomic<bool> done{false}, reader_needed{false};
            std::thread reader([&] {
                for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (done) return;
                reader_needed = true;
                const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            });
            run_saver(f, saver, encode_bmp24(picture));
            done = true;
            reader.join();
            EXPECT_FALSE(reader_needed);
            EXPECT_EQ(f.rows(), 1);
            EXPECT_EQ(f.saved_files().size(), 1);
            EXPECT_EQ(file_bytes(other), QByteArray("keep me"));
            EXPECT_TRUE(QFileInfo(temporary).isFile() && !QFileInfo(temporary).isSymLink());
            EXPECT_EQ(load_picture(file_bytes(temporary)), picture);
        }
    }
}

TEST(Saving, TargetJoinsTheFolderTextWithOneSeparator) {
    // The folder text with and without a trailing slash must give the same path: a slash is added
    // in the first case and not doubled in the second.
    for (const QString& tail : {QString(), QStringLiteral("/")}) {
        SavingWindow f;
        f.set_format(format_png);
        // Read before the edit changes, since save_folder() returns the edit's current text with
        // any trailing slash.
        const QString folder = f.save_folder();
        f.w->controls().save_folder_edit->setText(folder + tail);
        f.w->save_picture_bytes(encode_bmp24(two_colour_picture(4, 4, kRed, kBlue)));
        ASSERT_EQ(f.rows(), 1);
        EXPECT_EQ(f.row_path(0), folder + QLatin1Char('/') + kName + QStringLiteral(".png"));
        EXPECT_TRUE(QFileInfo(f.row_path(0)).isFile());
    }
}

TEST(Saving, SaveAndOpenFolderOpensTheFolderWhateverTheOutcome) {
    for (int forced : {0, 4}) {
        SCOPED_TRACE(forced);
        SavingWindow f;
        f.set_format(format_jpg);
        f.converter.forced = forced;
        f.w->scan_session().job.batch_mode = true;
        f.w->on_save_and_open_folder();
        EXPECT_EQ(f.tp.shell.folders, std::vector<QString>{f.save_folder()});
        EXPECT_EQ(f.w->scan_session().job.batch_mode, 0);
        EXPECT_EQ(f.tp.dialogs.texts().size(), forced ? 1u : 0u);
        // Before any page the preview is saved as it stands.
        if (!forced) {
            const QImage saved(f.save_folder() + QLatin1Char('/') + kName + QStringLiteral(".jpg"));
            EXPECT_EQ(saved.size(), f.w->controls().preview_canvas->size());
        }
    }
}

}  // namespace
}  // namespace varudo
