// Copies printed through a private print server: the documents that arrive, their
// pages and orientation, the picture filling the page, and the cases without a printer.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <ostream>

#include "platform/printer/qt_printer.h"
#include "platform/printer_module.h"
#include "support/cups_server.h"

namespace varudo {
namespace {

using test::PrivateCups;

// Far apart in lightness too, since a printer may print in grey.
const QRgb quadrant_colours[4] = {qRgb(0, 0, 160), qRgb(230, 40, 40), qRgb(60, 220, 60), qRgb(255, 250, 170)};

// A picture in four coloured quarters: top left, top right, bottom left, bottom right.
QImage quartered(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, quadrant_colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    return image;
}

bool near(QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) < 25; }

bool is_landscape(const test::PdfInfo& info) {
    const bool wide = info.width > info.height;
    return info.rotation % 180 == 0 ? wide : !wide;
}

// Points the print system of this process at a server.
void use_server(const QByteArray& server) {
    qputenv("CUPS_SERVER", server);
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(server.constData());
}

struct PrintCase {
    const char* name;
    bool landscape;
    int width, height;  // the picture
};

void PrintTo(const PrintCase& c, std::ostream* out) { *out << c.name; }

class PrintedCopy : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintedCopy, ArrivesAsOnePageFilledByThePicture) {
    const PrintCase c = GetParam();
    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << qPrintable(cups.error());

    QtPrinter printer;
    QString error;
    ASSERT_TRUE(printer.start_job(c.landscape, &error)) << qPrintable(error);
    const int pw = printer.page_width(), ph = printer.page_height();
    ASSERT_GT(pw, 1000);
    ASSERT_GT(ph, 1000);
    EXPECT_EQ(c.landscape, pw > ph) << pw << " x " << ph;
    printer.draw_picture(quartered(c.width, c.height), QRect(0, 0, pw, ph));
    ASSERT_TRUE(printer.end_job());

    const QStringList jobs = cups.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const test::PdfInfo info = test::pdf_info(jobs.front());
    ASSERT_TRUE(info.ok) << qPrintable(jobs.front());
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(c.landscape, is_landscape(info)) << info.width << " x " << info.height << " rot " << info.rotation;

    // Each quarter of the picture covers the same quarter of the page, from near the
    // page's edges to near its middle: the picture is stretched, its proportions not kept.
    const QImage page = test::pdf_page_image(jobs.front(), 40);
    ASSERT_FALSE(page.isNull());
    const QImage upright = info.rotation % 180 == 0 ? page : page.transformed(QTransform().rotate(-info.rotation));
    const double at[2][2] = {{0.05, 0.45}, {0.55, 0.95}};
    for (int q = 0; q < 4; ++q) {
        for (double fx : at[q % 2]) {
            for (double fy : at[q / 2]) {
                const int x = int(fx * (upright.width() - 1)), y = int(fy * (upright.height() - 1));
                const QRgb seen = upright.pixel(x, y);
                EXPECT_TRUE(near(seen, quadrant_colours[q]))
                    << "quarter " << q << " at " << x << "," << y << " is " << std::hex << seen;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PrintedCopy,
                         ::testing::Values(PrintCase{"Portrait", false, 1654, 2339},
                                           PrintCase{"Landscape", true, 2339, 1654},
                                           PrintCase{"SquareInPortrait", false, 1000, 1000},
                                           PrintCase{"TallPictureOnLandscapeSheet", true, 1654, 2339}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtPrinter, JobsInARowArriveEachWithItsOrientation) {
    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << qPrintable(cups.error());
    QtPrinter printer;
    const bool orientations[] = {true, false, true};
    for (bool landscape : orientations) {
        QString error;
        ASSERT_TRUE(printer.start_job(landscape, &error)) << qPrintable(error);
        EXPECT_EQ(landscape, printer.page_width() > printer.page_height());
        printer.draw_picture(quartered(300, 200), QRect(0, 0, printer.page_width(), printer.page_height()));
        ASSERT_TRUE(printer.end_job());
    }
    const QStringList jobs = cups.wait_for_jobs(3);
    ASSERT_EQ(jobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const test::PdfInfo info = test::pdf_info(jobs[i]);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(orientations[i], is_landscape(info)) << "job " << i;
    }
}

TEST(QtPrinter, PictureThatDidNotLoadLeavesABlankPage) {
    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << qPrintable(cups.error());
    QtPrinter printer;
    QString error;
    ASSERT_TRUE(printer.start_job(false, &error)) << qPrintable(error);
    printer.draw_picture(QImage(), QRect(0, 0, printer.page_width(), printer.page_height()));
    ASSERT_TRUE(printer.end_job());
    const QStringList jobs = cups.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const test::PdfInfo info = test::pdf_info(jobs.front());
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.pages, 1);
    const QImage page = test::pdf_page_image(jobs.front(), 20);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(near(page.pixel(page.width() / 2, page.height() / 2), qRgb(255, 255, 255)));
}

// Without a printer no job starts, and nothing is written in its place: not in the
// working folder, not in the temporary folder, not on the server.
enum class NoPrinter { ClosedSocket, ServerWithoutPrinter };

const char* name_of(NoPrinter n) { return n == NoPrinter::ClosedSocket ? "ClosedSocket" : "ServerWithoutPrinter"; }
void PrintTo(NoPrinter n, std::ostream* out) { *out << name_of(n); }

class WithoutPrinter : public ::testing::TestWithParam<NoPrinter> {};

TEST_P(WithoutPrinter, JobDoesNotStartAndNothingIsWritten) {
    PrivateCups cups;  // its folder lies outside the folders watched here
    QTemporaryDir work, temp, nowhere;
    ASSERT_TRUE(work.isValid() && temp.isValid() && nowhere.isValid());
    // The working and temporary folders of the process are the test's, until its end.
    struct Folders {
        QString dir = QDir::currentPath();
        QByteArray tmpdir = qgetenv("TMPDIR");
        bool had_tmpdir = qEnvironmentVariableIsSet("TMPDIR");
        ~Folders() {
            QDir::setCurrent(dir);
            if (had_tmpdir) qputenv("TMPDIR", tmpdir);
            else qunsetenv("TMPDIR");
        }
    } folders;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    qputenv("TMPDIR", temp.path().toUtf8());

    if (GetParam() == NoPrinter::ClosedSocket) {
        use_server(nowhere.filePath("cups.sock").toUtf8());
    } else {
        ASSERT_TRUE(cups.start(false)) << qPrintable(cups.error());
    }

    QtPrinter printer;
    QString error;
    EXPECT_FALSE(printer.start_job(false, &error));
    EXPECT_EQ(error, QStringLiteral("没有可用的打印机，无法打印复印件"));
    EXPECT_EQ(printer.page_width(), 0);
    EXPECT_EQ(printer.page_height(), 0);
    printer.draw_picture(quartered(100, 100), QRect(0, 0, 100, 100));
    EXPECT_FALSE(printer.end_job());

    EXPECT_TRUE(QDir(work.path()).isEmpty());
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    if (GetParam() == NoPrinter::ServerWithoutPrinter) EXPECT_TRUE(cups.jobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutPrinter,
                         ::testing::Values(NoPrinter::ClosedSocket, NoPrinter::ServerWithoutPrinter),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// A print server that goes away while the page is drawn: the end of the job says
// that it was not printed, and no document arrives.
TEST(QtPrinter, ServerGoneBeforeTheEndReportsTheJobNotPrinted) {
    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << qPrintable(cups.error());
    QtPrinter printer;
    QString error;
    ASSERT_TRUE(printer.start_job(false, &error)) << qPrintable(error);
    printer.draw_picture(quartered(200, 300), QRect(0, 0, printer.page_width(), printer.page_height()));
    cups.stop();
    EXPECT_FALSE(printer.end_job());
    EXPECT_TRUE(cups.jobs().isEmpty());

    // The printer is usable again for the next copy, which finds no printer.
    EXPECT_FALSE(printer.start_job(false, &error));
    EXPECT_EQ(error, QStringLiteral("没有可用的打印机，无法打印复印件"));
}

// The program's printer is the same printer loaded from the print module on the first job: it
// answers for a missing printer as the printer does, and then prints once there is one.
TEST(ModulePrinter, LoadsThePrinterOnTheFirstJobAndPrintsThroughIt) {
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    use_server(nowhere.filePath("cups.sock").toUtf8());
    ModulePrinter printer;
    EXPECT_EQ(printer.page_width(), 0);
    EXPECT_FALSE(printer.end_job());
    QString error;
    EXPECT_FALSE(printer.start_job(true, &error));
    EXPECT_EQ(error, QStringLiteral("没有可用的打印机，无法打印复印件"));

    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << qPrintable(cups.error());
    ASSERT_TRUE(printer.start_job(true, &error)) << qPrintable(error);
    const int pw = printer.page_width(), ph = printer.page_height();
    EXPECT_GT(pw, ph);
    printer.draw_picture(quartered(300, 200), QRect(0, 0, pw, ph));
    ASSERT_TRUE(printer.end_job());
    const QStringList jobs = cups.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const test::PdfInfo info = test::pdf_info(jobs.front());
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.pages, 1);
    EXPECT_TRUE(is_landscape(info));
    const QImage page = test::pdf_page_image(jobs.front(), 20);
    ASSERT_FALSE(page.isNull());
    const QImage upright = info.rotation % 180 == 0 ? page : page.transformed(QTransform().rotate(-info.rotation));
    EXPECT_TRUE(near(upright.pixel(upright.width() / 4, upright.height() / 4), quadrant_colours[0]));
    EXPECT_TRUE(near(upright.pixel(upright.width() * 3 / 4, upright.height() * 3 / 4), quadrant_colours[3]));
}

}  // namespace
}  // namespace varudo
