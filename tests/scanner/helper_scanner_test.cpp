// The scanner over the helper process: what the in-process scanner does, the same pages byte
// for byte, and a window side that survives whatever the driver in the helper does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "platform/bmp.h"
#include "platform/scanner/helper_scanner.h"
#include "platform/scanner/sane_scanner.h"
#include "platform/scanner/scanner_link.h"
#include "scan/scan_job.h"
#include "support/sane_test_backend.h"

namespace varudo {
namespace {

using test::kNormalScan;
using test::kSlowScan;
using test::SaneTestBackend;
using test::ScanOutcome;
using test::wait_for_scan;
using Options = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

// The tests run the real helper program from the build directory, so it has to be built before
// they start.
const QString kHelper = QStringLiteral(VARUDO_BINARY_DIR "/varudo-scanner");

// Signal 0 checks for the process without disturbing it. A pid of 0, which `helper_pid()` gives
// when there is no helper, is ruled out first because `kill(0, 0)` addresses the caller's own
// process group and would succeed. A zombie still counts as existing, so a false result also means
// that the helper was reaped.
bool process_exists(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Devices are looked up by name because their places depend on the listing; -1 means not listed,
// which callers check where it matters.
int index_of(const HelperScanner& scanner, const char* sane_name) {
    for (int i = 0; i < scanner.device_count(); ++i)
        if (scanner.device_name_at(i) == QString::fromUtf8(sane_name)) return i;
    return -1;
}

// Lets every result already on its way arrive; returns how many did.
int settle(HelperScanner& scanner) {
    int events = 0;
    // The connections hang on this local object and end with the function, so no later signal can
    // reach the lambdas' reference to `events`.
    QObject context;
    QObject::connect(&scanner, &ScannerDevice::picture_arrived, &context, [&] { ++events; });
    QObject::connect(&scanner, &ScannerDevice::acquisition_failed, &context, [&] { ++events; });
    // Gives up after 6000 rounds of 5 ms, about 30 seconds. Events have to be processed here,
    // since the helper's answers are taken in by this thread's event loop.
    for (int i = 0; i < 6000 && !scanner.helper_idle(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(scanner.helper_idle());
    // An idle helper can still have left signals queued; the second round takes what the first one
    // posts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return events;
}

// A template, so that the helper's scanner and the in-process one go through the very same steps
// and their pages can be compared.
template <class Device>
ScanOutcome scan_with(Device& device, int index, int pixel_type, int dpi) {
    prepare_and_acquire(device, index, dpi, pixel_type);
    return wait_for_scan(device);
}

class HelperScannerTest : public ::testing::Test {
protected:
    // Declared before the scanner, so the test backend is set up before a helper can start and is
    // taken down after the scanner is gone.
    SaneTestBackend backend{{}, true};
    std::unique_ptr<HelperScanner> scanner = std::make_unique<HelperScanner>(kHelper);

    void SetUp() override {
        ASSERT_TRUE(backend.ok());
        // Refreshing starts the helper, which is why tests may read `helper_pid()` straight away.
        scanner->refresh();
        ASSERT_GE(scanner->device_count(), 2);
    }
    // Scans from the device of that SANE name.
    ScanOutcome scan(const char* device = "test:0", int pixel_type = pixel_colour, int dpi = 25) {
        return scan_with(*scanner, index_of(*scanner, device), pixel_type, dpi);
    }
};

TEST_F(HelperScannerTest, ListsScansAndReadsBackAsTheScannerInThisProcess) {
    // The in-process scanner is the reference: both get the same calls, and what it answers is
    // what the helper's scanner must answer.
    SaneScanner local;
    local.refresh();
    ASSERT_EQ(scanner->device_count(), local.device_count());
    for (int i = 0; i < local.device_count(); ++i) {
        scanner->set_current_device(i);
        local.set_current_device(i);
        EXPECT_EQ(scanner->device_name_at(i), local.device_name_at(i));
        EXPECT_EQ(scanner->current_device_name(), local.current_device_name());
    }
    const int test1 = index_of(*scanner, "test:1");
    ASSERT_GE(test1, 0);
    EXPECT_GE(index_of(*scanner, "faulty:hang-cancel"), 0);
    // No fixed readings are expected. Whatever the in-process scanner reads back for 0, 300 or
    // 5000 counts, whether or not the device accepts that value.
    for (int dpi : {0, 300, 5000}) {
        scanner->select(DeviceOption::off, test1);
        local.select(DeviceOption::off, test1);
        scanner->set_x_resolution(dpi);
        local.set_x_resolution(dpi);
        EXPECT_EQ(scanner->x_resolution(), local.x_resolution()) << dpi;
    }
    const Options three_pass = {{"three-pass", "yes"}, {"depth", "16"}};
    // Three pixel types with two option sets make six pairs of scans, each pair run one after the
    // other on the same device.
    for (int pixel_type : {pixel_colour, pixel_grey, pixel_black_white}) {
        for (const Options& options : {Options{}, three_pass}) {
            SCOPED_TRACE(pixel_type);
            scanner->set_extra_options(options);
            local.set_extra_options(options);
            const ScanOutcome over = scan("test:1", pixel_type, 40);
            const ScanOutcome here = scan_with(local, test1, pixel_type, 40);
            ASSERT_TRUE(over.arrived) << over.reason.toStdString();
            ASSERT_TRUE(here.arrived) << here.reason.toStdString();
            EXPECT_EQ(over.width, here.width);
            EXPECT_EQ(over.height, here.height);
            // Compared inside EXPECT_TRUE so that a mismatch does not print both pages byte by
            // byte.
            EXPECT_TRUE(over.page == here.page);
        }
    }
    // The pages were counted when they arrived; a further signal now would be a result delivered
    // twice.
    EXPECT_EQ(settle(*scanner), 0);
}

TEST_F(HelperScannerTest, ReasonsOfTheDeviceArriveAsTheyAre) {
    scanner->set_extra_options({{"read-return-value", "SANE_STATUS_JAMMED"},
                                {"select-fd", "yes"},
                                {"non-blocking", "yes"},
                                {"read-delay", "yes"},
                                {"read-delay-duration", "200000"}});
    const ScanOutcome failed = scan();
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.reason, QStringLiteral("扫描仪卡纸"));
    // The fault is switched off by name before the next scan, which shows that a failure reported
    // by the device does not spoil the scanner for later use.
    scanner->set_extra_options({{"read-return-value", "Default"}, {"read-delay", "no"}});
    EXPECT_TRUE(scan().arrived);

    scanner->set_extra_options({});
    // Calls `scan_with` directly because `scan()` takes a name, and the case needs an index beyond
    // the list.
    const ScanOutcome outside = scan_with(*scanner, 99, pixel_colour, 25);
    EXPECT_EQ(outside.reason, QStringLiteral("找不到扫描仪"));
}

// A driver that crashes or hangs: the scan fails with the reason that the driver stopped, the
// helper is gone, and the next scan starts a fresh helper and works.
class HelperFaultTest : public HelperScannerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelperFaultTest, ScanFailsAndTheNextOneWorks) {
    // A hanging driver is noticed by its silence; the shortened time lets the scan fail well
    // within the 10 seconds allowed below.
    scanner->set_no_data_timeout(std::chrono::milliseconds(700));
    ASSERT_GE(index_of(*scanner, GetParam()), 0);
    // Noted before the scan, since `helper_pid()` is back at 0 once the failure has been reported.
    const pid_t first = scanner->helper_pid();
    ASSERT_TRUE(process_exists(first));
    const auto before = Clock::now();
    const ScanOutcome out = scan(GetParam());
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.reason, driver_stopped_reason());
    // By the time the failure arrives the helper has been ended and reaped, not merely told to
    // stop.
    EXPECT_EQ(scanner->helper_pid(), 0);
    EXPECT_FALSE(process_exists(first));

    // There is no refresh in between: `scan()` finds test:0 in the list kept from before, so
    // losing the helper must not empty it.
    const ScanOutcome next = scan();
    EXPECT_TRUE(next.arrived) << next.reason.toStdString();
    EXPECT_NE(scanner->helper_pid(), 0);
    EXPECT_EQ(settle(*scanner), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, HelperFaultTest,
                         ::testing::Values("faulty:crash-read", "faulty:hang-read", "faulty:hang-cancel"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // driver names with their colon and hyphen are mapped. The last
                             // branch takes whatever is left: a fourth driver needs a branch of
                             // its own, or two tests would share a name.
                             const std::string name = info.param;
                             return name == "faulty:crash-read"  ? std::string("CrashInRead")
                                    : name == "faulty:hang-read" ? std::string("HangInRead")
                                                                 : std::string("HangInCancel");
                         });

TEST_F(HelperScannerTest, HelperKilledMidScanFailsTheScanOnly) {
    scanner->set_extra_options(kSlowScan);
    scanner->select(DeviceOption::off, index_of(*scanner, "test:0"));
    scanner->acquire(DeviceOption::off);
    const pid_t pid = scanner->helper_pid();
    // The kill fires from the event loop that `wait_for_scan` runs, while the slow page is still
    // being read. The pid is captured by value because `helper_pid()` changes when the helper is
    // lost.
    QTimer::singleShot(300, [pid] { ::kill(pid, SIGKILL); });
    const ScanOutcome out = wait_for_scan(*scanner);
    EXPECT_EQ(out.reason, driver_stopped_reason());
    EXPECT_FALSE(process_exists(pid));

    // Killed while idle: noticed, and the next use starts another.
    scanner->refresh();
    const pid_t idle = scanner->helper_pid();
    ::kill(idle, SIGKILL);
    // For up to a second, events are processed so that the scanner can learn of the death and set
    // its pid back to 0.
    for (int i = 0; i < 200 && scanner->helper_pid() != 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scanner->set_extra_options(kNormalScan);
    EXPECT_TRUE(scan().arrived);
}

TEST_F(HelperScannerTest, HelperLostWhileListingGivesAnEmptyList) {
    // The helper lists only after the slow page it is scanning; it dies meanwhile.
    scanner->set_extra_options(kSlowScan);
    scanner->select(DeviceOption::off, index_of(*scanner, "test:0"));
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the page is being read
    const pid_t pid = scanner->helper_pid();
    // This timer belongs to the test's own thread, so it can fire only while `refresh()` below
    // processes events. A refresh that blocked the thread would not see the kill.
    QTimer::singleShot(300, [pid] { ::kill(pid, SIGKILL); });
    ScanOutcome out;
    QObject context;
    // Connected before the refresh because the lost page's failure may be signalled during it; the
    // `processEvents()` afterwards picks up one that was queued.
    QObject::connect(scanner.get(), &ScannerDevice::acquisition_failed, &context,
                     [&](const QString& reason) { out.reason = reason; });
    scanner->refresh();
    EXPECT_EQ(scanner->device_count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(out.reason, driver_stopped_reason());

    // The empty list is not final: the next refresh starts a new helper and lists again.
    scanner->refresh();
    EXPECT_GE(scanner->device_count(), 2);
}

TEST_F(HelperScannerTest, RefreshDuringAScanWaitsForThePageThenListsAgain) {
    scanner->set_extra_options(test::kPiecewiseScan);
    ScanOutcome out;
    QObject context;
    test::record_pages(*scanner, context, &out);
    const int device = index_of(*scanner, "test:0");
    scanner->select(DeviceOption::off, device);
    scanner->acquire(DeviceOption::off);
    // Sleeping processes no events, so even a page that is finished by now stays untaken and the
    // helper still counts as busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(scanner->helper_idle());
    const int before = scanner->device_count();
    // Returns when the page is done and the devices have been listed again. One round of events
    // afterwards must be enough to deliver the page.
    scanner->refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(out.arrived);
    EXPECT_EQ(out.width, 118);
    EXPECT_EQ(out.height, 118);
    // The bytes decode to a picture of the announced size, so the waiting refresh has not cut the
    // page short.
    EXPECT_EQ(load_picture(out.page).size(), QSize(118, 118));
    EXPECT_EQ(scanner->device_count(), before);
    EXPECT_EQ(settle(*scanner), 0);
}

// Whatever resolution the box holds, the device scans at one of its own: below its range at
// its lowest, beyond it at its highest, and reads back the value it uses.
TEST(HelperScannerResolution, KeptWithinTheDevicesOwnRange) {
    SaneTestBackend backend(std::map<std::string, std::string>{{"resolution_max", "300.0"}});
    HelperScanner scanner(kHelper);
    scanner.refresh();
    const int device = index_of(scanner, "test:0");
    ASSERT_GE(device, 0);
    auto page_size = [&](int dpi) {
        const ScanOutcome out = scan_with(scanner, device, pixel_colour, dpi);
        EXPECT_TRUE(out.arrived) << dpi << " " << out.reason.toStdString();
        return load_picture(out.page).size();
    };
    const QSize lowest = page_size(1), highest = page_size(300);
    ASSERT_LT(lowest.width(), highest.width());
    struct Case {
        int dpi;
        int read_back;
        QSize page;
    };
    const Case cases[] = {
        {-5, 1, lowest},
        {std::numeric_limits<int>::min(), 1, lowest},
        {std::numeric_limits<int>::max(), 300, highest},
        {100000, 300, highest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        scanner.select(DeviceOption::off, device);
        scanner.set_x_resolution(c.dpi);
        EXPECT_EQ(scanner.x_resolution(), c.read_back);
        EXPECT_EQ(page_size(c.dpi), c.page);
    }
}

// A listing that takes a while, as a backend that searches the network does.
class SlowListingTest : public HelperScannerTest {
protected:
    SlowListingTest() { qputenv("VARUDO_FAULTY_LIST_DELAY_MS", "700"); }
    ~SlowListingTest() override { qunsetenv("VARUDO_FAULTY_LIST_DELAY_MS"); }
};

// Requests made while the listing waits for its answer (刷新 pressed again, a scan started,
// the resolution asked for by the second side of a two-sided copy) each get their own
// answer, and the listing still gets its list as soon as it comes: not an empty one after
// the no-data time, with the helper killed.
TEST_F(SlowListingTest, RequestsMadeDuringTheListingEachGetTheirOwnAnswer) {
    scanner->set_no_data_timeout(std::chrono::milliseconds(3000));
    const int listed = scanner->device_count();
    ASSERT_EQ(listed, 6);
    const int test0 = index_of(*scanner, "test:0");
    struct Case {
        const char* name;
        std::function<void(ScanOutcome*)> meanwhile;  // done inside the listing's wait
        std::function<void(const ScanOutcome&)> check;
    };
    const Case cases[] = {
        {"刷新 pressed again",
         [&](ScanOutcome* out) {
             scanner->refresh();
             out->width = scanner->device_count();
         },
         [&](const ScanOutcome& out) { EXPECT_EQ(out.width, listed); }},
        {"the resolution asked for",
         [&](ScanOutcome* out) {
             scanner->select(DeviceOption::off, test0);
             scanner->set_x_resolution(5000);
             out->width = scanner->x_resolution();
         },
         [&](const ScanOutcome& out) { EXPECT_EQ(out.width, 1200); }},
        {"a scan started", [&](ScanOutcome*) { prepare_and_acquire(*scanner, test0, 25, pixel_colour); },
         [&](const ScanOutcome& out) {
             const ScanOutcome page = out.arrived ? out : wait_for_scan(*scanner);
             ASSERT_TRUE(page.arrived) << page.reason.toStdString();
             EXPECT_EQ(load_picture(page.page).size(), QSize(78, 98));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t helper = scanner->helper_pid();
        ScanOutcome out;
        QObject context;
        test::record_pages(*scanner, context, &out);
        QTimer::singleShot(200, &context, [&] { c.meanwhile(&out); });
        const auto start = Clock::now();
        scanner->refresh();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2900));
        EXPECT_EQ(scanner->device_count(), listed);
        EXPECT_EQ(scanner->helper_pid(), helper);
        c.check(out);
    }
    EXPECT_EQ(settle(*scanner), 0);
}

// The program ends while 刷新 waits behind a scan that hangs in the driver: the wait ends with
// the program, the list stays as it was, and the helper goes at once.
TEST_F(HelperScannerTest, EndOfTheProgramEndsARefreshBehindAHungScan) {
    const int before = scanner->device_count();
    scanner->select(DeviceOption::off, index_of(*scanner, "faulty:hang-read"));
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Fires inside the refresh's wait. The no-data time is left at its full length here, so it is
    // the exit request that ends the wait within 2 seconds.
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    const auto start = Clock::now();
    scanner->refresh();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(scanner->device_count(), before);
    const pid_t pid = scanner->helper_pid();
    // Giving up the wait leaves the helper stuck in its driver; destroying the scanner is what
    // ends it.
    EXPECT_TRUE(process_exists(pid));
    // Destroyed by hand so that it can be timed. The 3 seconds run from the start of the refresh
    // and cover both steps.
    scanner.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(HelperScannerTest, AbandonedScanIsDroppedAndTheNextWorks) {
    scanner->set_extra_options(kSlowScan);
    scanner->select(DeviceOption::off, index_of(*scanner, "test:0"));
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Cancelled in the middle of the page, and the next scan is asked for without waiting for the
    // helper to become idle.
    scanner->cancel();
    scanner->set_extra_options(kNormalScan);
    const ScanOutcome out = scan("test:0", pixel_grey);
    EXPECT_TRUE(out.arrived) << out.reason.toStdString();
    EXPECT_EQ(out.width, 78);
    // The abandoned job must not deliver a late page or failure after the new one, where it could
    // be taken for the answer to a later scan.
    EXPECT_EQ(settle(*scanner), 0);
}

TEST_F(HelperScannerTest, CancelTheHelperLetsGoOfKeepsTheHelper) {
    scanner->set_extra_options(kSlowScan);
    scanner->select(DeviceOption::off, index_of(*scanner, "test:0"));
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t pid = scanner->helper_pid();
    scanner->cancel();
    // A cancelled scan is silent: neither a page nor a failure follows.
    EXPECT_EQ(settle(*scanner), 0);
    // The driver returned from its cancel, so the same process goes on serving; replacing it is
    // kept for a cancel that gets stuck.
    EXPECT_EQ(scanner->helper_pid(), pid);
}

// A cancel the driver never returns from: the helper that does not let go of the job within a
// moment is ended, whether the next scan is asked for at once or later, and that scan works at
// once (not after the no-data time, left at its full length here). The stuck job's result
// never arrives.
TEST_F(HelperScannerTest, CancelStuckInTheDriverEndsTheHelperAndTheNextScanWorks) {
    for (const bool scan_at_once : {true, false}) {
        SCOPED_TRACE(scan_at_once ? "next scan at once" : "next scan later");
        // The second round comes after `kNormalScan` was set, so both rounds begin by setting the
        // options to an empty list.
        scanner->set_extra_options({});
        scanner->select(DeviceOption::off, index_of(*scanner, "faulty:hang-cancel"));
        scanner->acquire(DeviceOption::off);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the driver is in its cancel
        const pid_t stuck = scanner->helper_pid();
        ASSERT_TRUE(process_exists(stuck));
        const auto cancelled = Clock::now();
        scanner->cancel();
        if (!scan_at_once) {
            // Events must run for the scanner to end the stuck helper by itself. The 5 seconds
            // merely keep a failing test from hanging; the real limit is the 2.5 seconds checked
            // below.
            while (scanner->helper_pid() == stuck && Clock::now() - cancelled < std::chrono::seconds(5)) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // 0 and not a new pid: the next helper is started when it is needed, not as soon as
            // the old one is ended.
            EXPECT_EQ(scanner->helper_pid(), 0);
            EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(2500));
        }
        scanner->set_extra_options(kNormalScan);
        const ScanOutcome next = scan();
        EXPECT_TRUE(next.arrived) << next.reason.toStdString();
        // Measured from the cancel, so it includes ending the old helper, starting another and
        // scanning the page.
        EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(4));
        EXPECT_FALSE(process_exists(stuck));
        EXPECT_NE(scanner->helper_pid(), stuck);
        EXPECT_EQ(settle(*scanner), 0);
    }
}

// Ending the scanner while its helper is inside a driver that never returns does not wait for
// the driver, and leaves no helper behind.
TEST_P(HelperFaultTest, DestroyedDuringTheScanEndsAtOnce) {
    const int faulty = index_of(*scanner, GetParam());
    ASSERT_GE(faulty, 0);
    scanner->select(DeviceOption::off, faulty);
    scanner->acquire(DeviceOption::off);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t pid = scanner->helper_pid();
    scanner->cancel();
    // The clock starts after the cancel, so the one-second limit applies to the destructor alone.
    const auto before = Clock::now();
    scanner.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_FALSE(process_exists(pid));
}

// Running or a zombie nobody has reaped yet counts as there; a zombie has ended.
bool process_running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // The line reads like "123 (sh) S 1", and the name in brackets may itself hold spaces or
    // brackets, so the last ')' is the one to trust. Here it is at 7 and the state letter at 9,
    // two places on.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

bool ends_soon(pid_t pid) {
    // Waits up to 200 times 10 ms, about 2 seconds. `process_exists` would not do here: the helper
    // is not this process's child, and the `sleep` that replaced its parent shell does not reap
    // it, so it can stay a zombie after it has ended.
    for (int i = 0; i < 200 && process_running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !process_running(pid);
}

// The helper started by a shell of the test's (as the program starts it): it ends when its
// parent is killed, though its socket stays open, and when its socket closes.
TEST(ScannerHelperProcess, EndsWithItsParentAndWithItsSocket) {
    SaneTestBackend backend;
    for (const bool kill_parent : {true, false}) {
        SCOPED_TRACE(kill_parent ? "parent killed" : "socket closed");
        int sv[2];
        int report[2];
        // Close-on-exec keeps these descriptors out of the shell and the helper, apart from the
        // copies made as 3 and 4 below. If the helper inherited `sv[0]`, closing it here would not
        // bring it an end of file.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
        posix_spawn_file_actions_adddup2(&actions, report[1], 4);
        const QByteArray helper = QFile::encodeName(kHelper);
        // The shell reports the helper's id and then waits as the same process.
        const char* script = "\"$0\" --socket 3 --parent $$ 4>&- & echo $! >&4; exec 4>&- 3>&-; exec sleep 30";
        // With `-c`, the argument after the script becomes `$0`, here the helper's path. `$$` is
        // the shell's own id, and `exec sleep` keeps it, so `--parent` names the very process that
        // `shell` refers to. The script also closes its copy of the socket, leaving the helper as
        // the sole holder of that end.
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                        const_cast<char*>(helper.constData()), nullptr};
        pid_t shell = 0;
        ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", &actions, nullptr, argv, ::environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(sv[1]);
        ::close(report[1]);
        char digits[32] = {};
        // Blocks until the shell has written the id. The test's own write end is closed by now, so
        // a shell that fails gives 0 bytes instead of a wait without end. One byte is left unread
        // to keep the zero that `atol` needs.
        ASSERT_GT(::read(report[0], digits, sizeof digits - 1), 0);
        ::close(report[0]);
        const pid_t pid = pid_t(std::atol(digits));
        ASSERT_GT(pid, 0);
        // It answers, so it is up.
        ASSERT_TRUE(link::send_message(sv[0], link::list_devices, 7));
        link::Header h;
        // Only the header is read: its kind, and the id 7 given back from the request, are enough
        // to show that the helper is up before it is made to end.
        ASSERT_TRUE(link::read_exact(sv[0], &h, sizeof h));
        EXPECT_EQ(h.kind, link::devices);
        EXPECT_EQ(h.id, 7u);
        if (kill_parent) {
            ::kill(shell, SIGKILL);
            // `sv[0]` is still open here, so the parent's death must be what ends the helper.
            EXPECT_TRUE(ends_soon(pid));
            ::close(sv[0]);
        } else {
            ::close(sv[0]);
            // The other way round: the parent still sleeps, so the closed socket must be the
            // cause. Killing it afterwards spares `waitpid` the rest of the 30 seconds.
            EXPECT_TRUE(ends_soon(pid));
            ::kill(shell, SIGKILL);
        }
        ::waitpid(shell, nullptr, 0);
    }
}

// The helper started on a socket of the test's own.
struct RawHelper {
    int fd = -1;
    pid_t pid = 0;
    RawHelper() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
        const QByteArray helper = QFile::encodeName(kHelper);
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        char* argv[] = {
            const_cast<char*>(helper.constData()), const_cast<char*>("--socket"),         const_cast<char*>("3"),
            const_cast<char*>("--parent"),         const_cast<char*>(parent.constData()), nullptr};
        ::posix_spawn(&pid, helper.constData(), &actions, nullptr, argv, ::environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(sv[1]);
        fd = sv[0];
    }
    ~RawHelper() {
        ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The next message, or a header of kind 0 when none comes within `ms` of the last bytes.
    link::Message next(int ms) {
        for (;;) {
            if (reader.ready()) return reader.take();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) return {};
            const link::Received r = link::receive(fd, reader);
            if (r == link::Received::ended || r == link::Received::broken) return {};
        }
    }
    link::FrameReader reader{link::FrameReader::From::helper};
};

// The page a page message says, from the memory that came with it.
QImage page_of(const link::Message& m) {
    SharedPage where;
    QString why;
    if (!link::decode(m.payload, &where)) return {};
    return map_shared_page(m.memory.get(), where, m.header.width, m.header.height, &why);
}

// A request whose header comes in pieces does not hold up the helper: the page being scanned
// and its progress go on arriving while the rest of the header is still to come, and the
// request is answered once it has come.
TEST(ScannerHelperProcess, HeaderInPiecesHoldsNothingUp) {
    SaneTestBackend backend;
    RawHelper helper;
    ASSERT_GE(helper.fd, 0);
    link::AcquireRequest scan{"test:0", pixel_colour, 100, 100, test::kPiecewiseScan};
    ASSERT_TRUE(link::send_message(helper.fd, link::acquire, 1, link::encode(scan)));
    link::Header listing;
    listing.kind = link::list_devices;
    listing.id = 2;
    const char* bytes = reinterpret_cast<const char*>(&listing);
    ASSERT_TRUE(link::send_bytes(helper.fd, bytes, 10));
    int progress = 0;
    link::Message m;
    for (m = helper.next(10000); m.header.kind == link::progress; m = helper.next(10000)) ++progress;
    EXPECT_GT(progress, 0);
    EXPECT_EQ(m.header.kind, link::page);
    EXPECT_EQ(m.header.id, 1u);
    EXPECT_EQ(page_of(m).size(), QSize(118, 118));

    ASSERT_TRUE(link::send_bytes(helper.fd, bytes + 10, sizeof listing - 10));
    m = helper.next(10000);
    EXPECT_EQ(m.header.kind, link::devices);
    EXPECT_EQ(m.header.id, 2u);
}

// Whatever else comes over its socket is not the window speaking: the helper ends, without
// waiting for payload that was announced and answering nothing. The window then starts
// another.
TEST(ScannerHelperProcess, EndsOnARequestThatIsNotTheWindows) {
    SaneTestBackend backend;
    auto header = [](std::uint32_t kind, std::uint64_t size) {
        link::Header h;
        h.kind = kind;
        h.id = 1;
        h.size = size;
        return QByteArray(reinterpret_cast<const char*>(&h), sizeof h);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a kind of no message", header(99, 0)},
        {"an answer's kind", header(link::page, 10) + "0123456789"},
        {"a request of 2 GiB announced", header(link::acquire, std::uint64_t(1) << 31)},
        {"a listing request with a payload", header(link::list_devices, 1) + "x"},
        {"an acquisition that does not decode", header(link::acquire, 3) + "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHelper helper;
        ASSERT_GE(helper.fd, 0);
        ASSERT_TRUE(link::send_bytes(helper.fd, c.bytes.constData(), size_t(c.bytes.size())));
        EXPECT_TRUE(ends_soon(helper.pid));
        EXPECT_EQ(helper.next(100).header.kind, 0u);
    }
}

TEST(HelperScanner, MissingHelperFailsScansWithAReason) {
    SaneTestBackend backend;
    ASSERT_TRUE(backend.ok());
    {
        // Missing from the start: nothing is listed, so a scan finds no scanner.
        HelperScanner scanner(QStringLiteral("/nonexistent/varudo-scanner"));
        scanner.refresh();
        EXPECT_EQ(scanner.device_count(), 0);
        scanner.select(DeviceOption::off, 0);
        scanner.acquire(DeviceOption::off);
        const ScanOutcome out = wait_for_scan(scanner);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.reason, QStringLiteral("找不到扫描仪")) << out.reason.toStdString();
    }
    // Gone after the listing (its file removed, its process ended): the scan of a listed
    // device fails because the helper cannot be started again, and says so.
    QTemporaryDir folder;
    const QString helper = folder.filePath(QStringLiteral("varudo-scanner"));
    ASSERT_TRUE(QFile::copy(kHelper, helper));
    HelperScanner scanner(helper);
    scanner.refresh();
    const int device = index_of(scanner, "test:0");
    ASSERT_GE(device, 0);
    const pid_t pid = scanner.helper_pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QFile::remove(helper));
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 2000 && scanner.helper_pid() != 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(scanner.helper_pid(), 0) << "the helper's end was not noticed";
    scanner.select(DeviceOption::off, device);
    scanner.acquire(DeviceOption::off);
    const ScanOutcome out = wait_for_scan(scanner);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.reason, QStringLiteral("无法启动扫描仪驱动程序")) << out.reason.toStdString();
}

}  // namespace
}  // namespace varudo
