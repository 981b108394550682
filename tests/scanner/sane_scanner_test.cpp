// The scanner device over SANE, scanning with SANE's virtual test devices.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/bmp.h"
#include "platform/scanner/sane_scanner.h"
#include "support/sane_test_backend.h"

namespace varudo {
namespace {

using test::kNormalScan;
using test::kSlowScan;
using test::SaneTestBackend;
using test::ScanOutcome;
using test::wait_for_scan;
using Options = std::vector<std::pair<std::string, std::string>>;

const QString kDeviceName = QStringLiteral("Noname frontend-tester");

struct BmpHeader {
    bool bmp = false;
    int width = 0;
    int height = 0;
    int bits = 0;
};

BmpHeader header_of(const PictureBytes& page) {
    BmpHeader h;
    if (page.size() < 54 || !page.startsWith("BM")) return h;
    const auto* p = reinterpret_cast<const uchar*>(page.constData());
    h.bmp = true;
    h.width = qFromLittleEndian<qint32>(p + 18);
    h.height = qFromLittleEndian<qint32>(p + 22);
    h.bits = qFromLittleEndian<quint16>(p + 28);
    return h;
}

// A page as it arrived: a 24-bit BMP of the size the event reports, decoded.
QImage checked_page(const ScanOutcome& out) {
    EXPECT_TRUE(out.arrived) << out.reason.toStdString();
    const BmpHeader h = header_of(out.page);
    EXPECT_TRUE(h.bmp);
    EXPECT_EQ(h.bits, 24);
    EXPECT_EQ(h.width, out.width);
    EXPECT_EQ(h.height, out.height);
    const QImage image = load_picture(out.page);
    EXPECT_EQ(image.width(), out.width);
    EXPECT_EQ(image.height(), out.height);
    return image;
}

struct PixelCensus {
    int pixels = 0;
    int coloured = 0;  // red, green and blue not all equal
    int black = 0;
    int white = 0;
    int between = 0;  // grey pixels neither black nor white
};

PixelCensus census(const QImage& image) {
    PixelCensus c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ++c.pixels;
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                ++c.coloured;
            } else if (qRed(p) == 0) {
                ++c.black;
            } else if (qRed(p) == 255) {
                ++c.white;
            } else {
                ++c.between;
            }
        }
    }
    return c;
}

// Waits until the worker has finished everything, abandoned scans included, then lets every
// event already posted run; returns how many results the device reported meanwhile.
int settle(SaneScanner& scanner) {
    int events = 0;
    QObject context;
    QObject::connect(&scanner, &ScannerDevice::picture_arrived, &context, [&] { ++events; });
    QObject::connect(&scanner, &ScannerDevice::acquisition_failed, &context, [&] { ++events; });
    for (int i = 0; i < 6000 && !scanner.worker_idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(scanner.worker_idle());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return events;
}

class SaneScannerTest : public ::testing::Test {
protected:
    SaneTestBackend backend;
    std::unique_ptr<SaneScanner> scanner = std::make_unique<SaneScanner>();

    void SetUp() override {
        ASSERT_TRUE(backend.ok());
        scanner->refresh();
        ASSERT_EQ(scanner->device_count(), 2);
    }

    // Prepares the device as the toolbar does and starts one acquisition.
    void start(int pixel_type = pixel_colour, int dpi = 25, int index = 0) {
        scanner->select(DeviceOption::off, index);
        scanner->set_current_device(index);
        scanner->set_x_resolution(dpi);
        scanner->set_y_resolution(scanner->x_resolution());
        scanner->set_pixel_type(pixel_type);
        scanner->acquire(DeviceOption::off);
    }

    ScanOutcome scan(int pixel_type = pixel_colour, int dpi = 25, int index = 0) {
        start(pixel_type, dpi, index);
        return wait_for_scan(*scanner);
    }
};

TEST_F(SaneScannerTest, RefreshListsTheDevicesByVendorAndModel) {
    for (int round = 0; round < 2; ++round) {  // a second refresh lists the same, once
        scanner->refresh();
        ASSERT_EQ(scanner->device_count(), 2);
        for (int i = 0; i < 2; ++i) {
            scanner->set_current_device(i);
            EXPECT_EQ(scanner->current_device(), i);
            EXPECT_EQ(scanner->current_device_name(), kDeviceName);
            EXPECT_EQ(scanner->current_device_name(), kDeviceName);
            EXPECT_EQ(scanner->device_name_at(i), QStringLiteral("test:%1").arg(i));
        }
    }
    for (int outside : {-1, 2}) {
        scanner->set_current_device(outside);
        EXPECT_EQ(scanner->current_device_name(), QString());
        EXPECT_EQ(scanner->device_name_at(outside), QString());
    }
}

TEST_F(SaneScannerTest, ColourPageArrivesDuringEventDispatchOnTheOwnThread) {
    int early = 0;
    QThread* thread = nullptr;
    QObject context;
    QObject::connect(scanner.get(), &ScannerDevice::picture_arrived, &context,
                     [&] { thread = QThread::currentThread(); });
    QObject::connect(scanner.get(), &ScannerDevice::picture_arrived, &context, [&] { ++early; });
    start(pixel_colour, 25, 1);
    // The scan is done on the worker, yet nothing arrives before events are dispatched.
    for (int i = 0; i < 6000 && !scanner->worker_idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(early, 0);
    const ScanOutcome out = wait_for_scan(*scanner);
    EXPECT_EQ(thread, QThread::currentThread());
    const QImage page = checked_page(out);
    // 80 x 100 mm at 25 dpi.
    EXPECT_EQ(out.width, 78);
    EXPECT_EQ(out.height, 98);
    EXPECT_GT(census(page).coloured, 0);
}

TEST_F(SaneScannerTest, PixelTypesGiveColourGreyAndBlackAndWhitePages) {
    // The test devices offer colour and grey but no black-and-white mode: that page is scanned
    // grey and thresholded.
    const ScanOutcome colour = scan(pixel_colour);
    const PixelCensus c = census(checked_page(colour));
    EXPECT_GT(c.coloured, 0);

    const ScanOutcome grey = scan(pixel_grey);
    const PixelCensus g = census(checked_page(grey));
    EXPECT_EQ(g.coloured, 0);
    EXPECT_GT(g.between, 0);

    const ScanOutcome bw = scan(pixel_black_white);
    const PixelCensus b = census(checked_page(bw));
    EXPECT_EQ(b.coloured + b.between, 0);
    EXPECT_GT(b.black, 0);
    EXPECT_GT(b.white, 0);

    EXPECT_EQ(grey.width, colour.width);
    EXPECT_EQ(bw.height, colour.height);
}

// The page that SANE's own command-line frontend scans from the first test device with the
// given settings, as the reference picture (16-bit samples reduced to their high byte).
QImage decode_pnm(const QByteArray& pnm);

QImage reference_scan(const QStringList& settings) {
    // The test devices' own flaw (a sending thread cancelled inside the C library) can leave
    // the reference frontend hanging at its exit after it wrote the whole page: a frontend that
    // has not ended in time is stopped, its page taken when complete, and else asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("scanimage"), QStringList{"-d", "test:0", "--format=pnm", "--resolution", "25",
                                                               "--test-picture", "Color pattern"} +
                                                       settings);
        const bool ended = process.waitForFinished(20000);
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        } else if (process.exitCode() != 0) {
            return {};
        }
        const QImage image = decode_pnm(process.readAllStandardOutput());
        if (!image.isNull()) return image;
    }
    return {};
}

// A PNM page as the reference frontend writes it; null when it is not complete.
QImage decode_pnm(const QByteArray& pnm) {
    // Header: magic, width, height, maximum, each after white space or comments.
    qsizetype pos = 2;
    int fields[3] = {};
    for (int& field : fields) {
        while (pos < pnm.size() && (std::isspace(uchar(pnm[pos])) || pnm[pos] == '#')) {
            if (pnm[pos] == '#')
                while (pos < pnm.size() && pnm[pos] != '\n') ++pos;
            ++pos;
        }
        while (pos < pnm.size() && std::isdigit(uchar(pnm[pos]))) field = field * 10 + (pnm[pos++] - '0');
    }
    ++pos;
    const bool colour = pnm.startsWith("P6");
    const int width = fields[0], height = fields[1], bytes = fields[2] > 255 ? 2 : 1;
    const int channels = colour ? 3 : 1;
    if (pnm.size() < pos + qsizetype(width) * height * channels * bytes) return {};
    QImage image(width, height, QImage::Format_RGB32);
    const auto* data = reinterpret_cast<const uchar*>(pnm.constData() + pos);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v[3];
            for (int c = 0; c < channels; ++c) v[c] = data[(qsizetype(y * width + x) * channels + c) * bytes];
            image.setPixel(x, y, colour ? qRgb(v[0], v[1], v[2]) : qRgb(v[0], v[0], v[0]));
        }
    }
    return image;
}

// Frames as backends send them: in one pass or three, 8 or 16 bits, in small pieces. Each
// must come out as the picture SANE's own frontend makes of the same scan.
struct FrameCase {
    const char* name;
    Options options;
    int pixel_type;
    QStringList reference;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class SaneFrameTest : public SaneScannerTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SaneFrameTest, DecodesAsTheReferenceFrontendDoes) {
    const FrameCase& c = GetParam();
    const QImage reference = reference_scan(c.reference);
    ASSERT_FALSE(reference.isNull());
    scanner->set_extra_options(c.options);
    const QImage page = checked_page(scan(c.pixel_type));
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.size(), reference.size());
    int different = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != reference.pixel(x, y)) ++different;
    EXPECT_EQ(different, 0);
}

const QStringList kColour8 = {"--mode", "Color", "--depth", "8"};
const QStringList kGrey8 = {"--mode", "Gray", "--depth", "8"};

INSTANTIATE_TEST_SUITE_P(
    Frames, SaneFrameTest,
    ::testing::Values(
        FrameCase{"Colour", {}, pixel_colour, kColour8}, FrameCase{"Grey", {}, pixel_grey, kGrey8},
        FrameCase{"ThreePassRGB", {{"three-pass", "yes"}}, pixel_colour, kColour8},
        FrameCase{"ThreePassBGR", {{"three-pass", "yes"}, {"three-pass-order", "BGR"}}, pixel_colour, kColour8},
        FrameCase{"Colour16Bit", {{"depth", "16"}}, pixel_colour, {"--mode", "Color", "--depth", "16"}},
        FrameCase{"Grey16Bit", {{"depth", "16"}}, pixel_grey, {"--mode", "Gray", "--depth", "16"}},
        FrameCase{"WaitingOnSelectFd", {{"select-fd", "yes"}, {"non-blocking", "yes"}}, pixel_colour, kColour8},
        FrameCase{"SmallReads", {{"read-limit", "yes"}, {"read-limit-size", "7"}}, pixel_colour, kColour8}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages of one colour: the polarity of 1-bit samples, and pages whose lines are padded.
struct SolidCase {
    const char* name;
    Options options;
    int pixel_type;
    QRgb expected;
};

void PrintTo(const SolidCase& c, std::ostream* os) { *os << c.name; }

class SaneSolidPageTest : public SaneScannerTest, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(SaneSolidPageTest, EveryPixelHasTheColour) {
    const SolidCase& c = GetParam();
    scanner->set_extra_options(c.options);
    const ScanOutcome out = scan(c.pixel_type);
    const QImage page = checked_page(out);
    ASSERT_FALSE(page.isNull());
    int other = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != c.expected) ++other;
    EXPECT_EQ(other, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Solid, SaneSolidPageTest,
    ::testing::Values(
        SolidCase{"GreyOneBitBlack",
                  {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Solid black"}},
                  pixel_grey,
                  qRgb(0, 0, 0)},
        SolidCase{"GreyOneBitWhite",
                  {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Solid white"}},
                  pixel_grey,
                  qRgb(255, 255, 255)},
        SolidCase{
            "ColourOneBitWhite", {{"depth", "1"}, {"test-picture", "Solid white"}}, pixel_colour, qRgb(255, 255, 255)},
        SolidCase{"ColourOneBitBlack", {{"depth", "1"}, {"test-picture", "Solid black"}}, pixel_colour, qRgb(0, 0, 0)},
        SolidCase{
            "PaddedLines", {{"ppl-loss", "5"}, {"test-picture", "Solid white"}}, pixel_colour, qRgb(255, 255, 255)},
        SolidCase{"BlackAndWhiteOfWhite", {{"test-picture", "Solid white"}}, pixel_black_white, qRgb(255, 255, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaneScannerTest, PageOfUnknownLengthIsAsLongAsTheDataSent) {
    scanner->set_extra_options({{"hand-scanner", "yes"}});
    const ScanOutcome out = scan(pixel_colour);
    checked_page(out);
    EXPECT_EQ(out.width, 108);  // a hand scanner's 11 cm at 25 dpi
    EXPECT_GT(out.height, 0);
}

TEST_F(SaneScannerTest, ResolutionReadBackIsTheOneTheDeviceUses) {
    // The test devices take 1 to 1200 dpi; the scan area is cut to 2 x 2 mm to keep pages small.
    scanner->set_extra_options({{"br-x", "2"}, {"br-y", "2"}});
    struct Case {
        int requested;
        int read_back;
        int width;  // of the page scanned with it
    };
    const Case cases[] = {
        {0, 0, 1},         // the device's own default, 25 dpi
        {300, 300, 23},    // taken as it is
        {5000, 1200, 94},  // above the range: its top
        {-20, 1, 0},       // below the range: its bottom (a page too narrow for a pixel)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        scanner->select(DeviceOption::off, 0);
        scanner->set_x_resolution(c.requested);
        EXPECT_EQ(scanner->x_resolution(), c.read_back);
        if (c.width == 0) continue;
        const ScanOutcome out = scan(pixel_colour, c.requested);
        checked_page(out);
        EXPECT_EQ(out.width, c.width);
    }
}

TEST_F(SaneScannerTest, ResolutionIsKnownBeforeTheFirstScanOfEachDevice) {
    SaneScanner fresh;
    fresh.refresh();
    fresh.select(DeviceOption::off, 1);
    fresh.set_x_resolution(99999);
    EXPECT_EQ(fresh.x_resolution(), 1200);
    fresh.set_x_resolution(0);
    EXPECT_EQ(fresh.x_resolution(), 0);
}

// Faults the device reports while reading: each ends the acquisition with its reason, and the
// next scan on the same device works again.
struct FaultCase {
    const char* status;
    const char* reason;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.status; }

class SaneFaultTest : public SaneScannerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaneFaultTest, FailsWithTheReasonAndTheNextScanWorks) {
    // The cancel after the fault stops the device's sending thread, which the test devices do
    // safely only while it waits between pieces: so the worker waits for the first piece to be
    // ready (select-fd), and the device pauses after each.
    scanner->set_extra_options({{"read-return-value", GetParam().status},
                                {"select-fd", "yes"},
                                {"non-blocking", "yes"},
                                {"read-delay", "yes"},
                                {"read-delay-duration", "200000"}});
    const ScanOutcome failed = scan();
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.arrived);
    EXPECT_EQ(failed.reason, QString::fromUtf8(GetParam().reason));

    scanner->set_extra_options({{"read-return-value", "Default"}, {"read-delay", "no"}});
    checked_page(scan());
    EXPECT_EQ(settle(*scanner), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaneFaultTest,
                         ::testing::Values(FaultCase{"SANE_STATUS_JAMMED", "扫描仪卡纸"},
                                           FaultCase{"SANE_STATUS_NO_DOCS", "扫描仪中没有文档"},
                                           FaultCase{"SANE_STATUS_COVER_OPEN", "扫描仪盖板未关闭"},
                                           FaultCase{"SANE_STATUS_DEVICE_BUSY", "扫描仪正忙"},
                                           FaultCase{"SANE_STATUS_IO_ERROR", "扫描仪输入输出错误"},
                                           FaultCase{"SANE_STATUS_CANCELLED", "扫描已取消"},
                                           FaultCase{"SANE_STATUS_NO_MEM", "内存不足，无法扫描"},
                                           FaultCase{"SANE_STATUS_ACCESS_DENIED", "没有使用扫描仪的权限"},
                                           FaultCase{"SANE_STATUS_EOF", "扫描仪没有送出图像"}),
                         [](const auto& info) { return std::string(info.param.status + 12); });

TEST_F(SaneScannerTest, SourceOutsideTheListFailsAndTheNextScanWorks) {
    for (int outside : {2, -1, 1000}) {
        SCOPED_TRACE(outside);
        const ScanOutcome out = scan(pixel_colour, 25, outside);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.reason, QStringLiteral("找不到扫描仪"));
    }
    checked_page(scan(pixel_colour, 25, 1));

    SaneScanner unrefreshed;  // nothing listed before the first refresh
    unrefreshed.select(DeviceOption::off, 0);
    unrefreshed.acquire(DeviceOption::off);
    const ScanOutcome out = wait_for_scan(unrefreshed);
    EXPECT_EQ(out.reason, QStringLiteral("找不到扫描仪"));
}

TEST_F(SaneScannerTest, CancelledResultIsDroppedAndTheNextScanWorks) {
    // The page is finished and posted, but the acquisition is abandoned before it is dispatched.
    start();
    for (int i = 0; i < 6000 && !scanner->worker_idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scanner->cancel();
    EXPECT_EQ(settle(*scanner), 0);
    checked_page(scan());

    // Abandoned while the device is still sending.
    scanner->set_extra_options(kSlowScan);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    scanner->cancel();
    EXPECT_EQ(settle(*scanner), 0);
    scanner->set_extra_options(kNormalScan);
    checked_page(scan());
    EXPECT_EQ(settle(*scanner), 0);
}

TEST_F(SaneScannerTest, NewAcquisitionReplacesTheOneUnderWay) {
    scanner->set_extra_options(kSlowScan);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the device is sending
    scanner->set_extra_options(kNormalScan);
    start(pixel_grey);
    const ScanOutcome out = wait_for_scan(*scanner);
    EXPECT_EQ(census(checked_page(out)).coloured, 0);  // the second, grey page
    EXPECT_EQ(out.width, 78);
    EXPECT_EQ(settle(*scanner), 0);
}

TEST_F(SaneScannerTest, DeviceThatSendsNoDataFailsAndTheNextScanWorks) {
    scanner->set_no_data_timeout(std::chrono::milliseconds(50));  // pauses are 200 ms
    scanner->set_extra_options(kSlowScan);
    const ScanOutcome out = scan();
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.reason, QStringLiteral("扫描仪 60 秒内没有送出数据"));

    scanner->set_no_data_timeout(std::chrono::milliseconds(60000));
    scanner->set_extra_options(kNormalScan);
    checked_page(scan());
    EXPECT_EQ(settle(*scanner), 0);
}

TEST_F(SaneScannerTest, DestroyedWhileScanning) {
    scanner->set_extra_options(kSlowScan);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    scanner.reset();  // stops the device and joins the worker
    QCoreApplication::processEvents();

    SaneScanner next;
    next.refresh();
    next.set_extra_options(kNormalScan);
    next.select(DeviceOption::off, 0);
    next.acquire(DeviceOption::off);
    const ScanOutcome out = wait_for_scan(next);
    checked_page(out);
}

TEST_F(SaneScannerTest, RefreshDuringAScanWaitsForThePageThenListsAgain) {
    scanner->set_extra_options(test::kPiecewiseScan);
    ScanOutcome out;
    QObject context;
    test::record_pages(*scanner, context, &out);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the device is sending
    ASSERT_FALSE(scanner->worker_idle());
    scanner->refresh();
    // The list was read after the scan, whose page arrived whole while the refresh waited.
    EXPECT_TRUE(out.arrived);
    const QImage page = checked_page(out);
    EXPECT_EQ(out.width, 118);
    EXPECT_EQ(out.height, 118);
    EXPECT_GT(census(page).coloured, 0);
    ASSERT_EQ(scanner->device_count(), 2);
    EXPECT_EQ(scanner->device_name_at(1), QStringLiteral("test:1"));
    EXPECT_EQ(settle(*scanner), 0);
}

// Backends free state of their own in exit handlers (the faulty one as C++ backends do with
// their static objects), so SANE is shut down when the last scanner goes, before those run:
// the process still ends with 0, and a scanner made afterwards sets SANE up again.
TEST(SaneShutdown, ProcessEndsWithZeroAndALaterScannerStillWorks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 0;
            {
                SaneTestBackend backend({}, true);
                for (int round = 0; round < 2 && code == 0; ++round) {
                    SaneScanner scanner;
                    scanner.refresh();
                    if (scanner.device_count() != 6) code = 2;
                    int index = 0;
                    while (index < scanner.device_count() && scanner.device_name_at(index) != "test:0") ++index;
                    scanner.select(DeviceOption::off, index);
                    scanner.set_current_device(index);
                    scanner.set_x_resolution(25);
                    scanner.set_y_resolution(25);
                    scanner.set_pixel_type(pixel_colour);
                    scanner.acquire(DeviceOption::off);
                    const ScanOutcome out = wait_for_scan(scanner);
                    if (code == 0 && !out.arrived) code = 3 + round;
                }
            }
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

// Drivers that never return: the scanner still goes away in bounded time, so that the program
// can end, and the process exits (the worker is left inside the driver).
class SaneHungDriverTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SaneHungDriverTest, DestroyedInBoundedTime) {
    SaneTestBackend backend({}, true);
    ASSERT_TRUE(backend.ok());
    auto scanner = std::make_unique<SaneScanner>();
    scanner->refresh();
    int index = -1;
    for (int i = 0; i < scanner->device_count(); ++i)
        if (scanner->device_name_at(i) == QString::fromUtf8(GetParam())) index = i;
    ASSERT_GE(index, 0);
    scanner->set_shutdown_wait(std::chrono::milliseconds(500));
    scanner->select(DeviceOption::off, index);
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the driver by now
    EXPECT_FALSE(scanner->worker_idle());
    const auto before = std::chrono::steady_clock::now();
    scanner.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SaneHungDriverTest, ::testing::Values("faulty:hang-read", "faulty:hang-cancel"),
                         [](const auto& info) {
                             return std::string(info.param[12] == 'r' ? "HangInRead" : "HangInCancel");
                         });

TEST(NearestResolution, PicksWhatTheDeviceOffers) {
    const ResolutionChoices list{ResolutionChoices::list, {75, 150, 300, 600}};
    const ResolutionChoices range{ResolutionChoices::range, {}, 50, 1200, 25};
    const ResolutionChoices open_range{ResolutionChoices::range, {}, 1, 1200, 0};
    const ResolutionChoices any{};
    const ResolutionChoices no_values{ResolutionChoices::list, {}};
    struct Case {
        const ResolutionChoices* choices;
        double dpi;
        double expected;
    };
    const Case cases[] = {
        {&list, 0, 0},
        {&list, 200, 150},
        {&list, 225, 300},
        {&list, 10, 75},
        {&list, 9000, 600},
        {&list, -5, 75},
        {&range, 0, 0},
        {&range, 60, 50},
        {&range, 63, 75},
        {&range, 1190, 1200},
        {&range, 20, 50},
        {&range, 4000, 1200},
        {&open_range, 333, 333},
        {&open_range, 1500, 1200},
        {&any, 123, 123},
        // Nothing stated: nothing below 1 dpi, and nothing the option cannot hold.
        {&any, -5, 1},
        {&any, 2147483647.0, kLargestResolution},
        {&no_values, -2147483648.0, 1},
        {&no_values, 300, 300},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(nearest_resolution(*c.choices, c.dpi), c.expected) << c.dpi;
    }
    // A range whose top is not on a step stays inside it.
    const ResolutionChoices uneven{ResolutionChoices::range, {}, 100, 1190, 100};
    EXPECT_DOUBLE_EQ(nearest_resolution(uneven, 1190), 1100);
}

TEST(ChooseScanMode, FindsEachBackendsNamesForColourGreyAndBlackAndWhite) {
    using Modes = std::vector<std::string>;
    struct Case {
        Modes modes;
        int pixel_type;
        std::string mode;
    };
    const Case cases[] = {
        {{"Lineart", "Gray", "Color"}, pixel_black_white, "Lineart"},
        {{"Lineart", "Gray", "Color"}, pixel_grey, "Gray"},
        {{"Lineart", "Gray", "Color"}, pixel_colour, "Color"},
        {{"Binary", "Gray", "Color"}, pixel_black_white, "Binary"},
        {{"Color Lineart", "Color Halftone", "Halftone", "Lineart", "Gray", "Color"}, pixel_black_white, "Lineart"},
        {{"Color Lineart", "Halftone", "Gray", "Color"}, pixel_black_white, "Gray"},
        {{"Black & White", "Grayscale", "24bit Color"}, pixel_black_white, "Black & White"},
        {{"Black & White", "Grayscale", "24bit Color"}, pixel_grey, "Grayscale"},
        {{"Black & White", "Grayscale", "24bit Color"}, pixel_colour, "24bit Color"},
        {{"Colour", "Grey"}, pixel_colour, "Colour"},
        {{"Colour", "Grey"}, pixel_black_white, "Grey"},
        {{"Color"}, pixel_grey, "Color"},
        {{"Color"}, pixel_black_white, "Color"},
        {{"48bit Color", "Color", "Gray"}, pixel_colour, "Color"},
        {{}, pixel_colour, ""},
    };
    for (const Case& c : cases) {
        const ModeChoice choice = choose_scan_mode(c.modes, c.pixel_type);
        EXPECT_EQ(choice.mode, c.mode) << c.pixel_type << " " << (c.modes.empty() ? "" : c.modes[0]);
        EXPECT_EQ(choice.threshold, c.pixel_type == pixel_black_white);
        EXPECT_EQ(choice.to_grey, c.pixel_type == pixel_grey);
    }
}

}  // namespace
}  // namespace varudo
