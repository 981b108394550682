// The whole device check from the window: files written, the batch run on its own, the
// report shown, the files gone; the check without a listing; and the check on its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/app_state.h"
#include "app/main_window.h"
#include "device_fixture.h"
#include "devices/batch_runner.h"
#include "devices/device_check.h"
#include "support/test_platform.h"

namespace varudo::test {
namespace {

// The folder the check works in, under the test's own cache folder.
QString check_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/varudo/devcheck/");
}

int mode_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QString kTimeOutMessage = QStringLiteral("获取驱动信息错误,请检查是否被杀毒软件拦截");
const QString kEmptyReport = QStringLiteral("发现打印机：\r\n发现扫描仪：\r\n未知设备(疑似驱动未安装)：\r\n");

class DeviceCheck : public ::testing::Test {
protected:
    TestPlatform tp;
    AppState state{tp.platform()};
    MainWindow window{state};
    QString folder = check_folder();
};

TEST_F(DeviceCheck, ReportsTheMachine) {
    FakeMachine machine;
    // The batch runs on its own while the check waits; the test lets the wait last until it is done.
    tp.clock.on_wait = [&](int) {
        EXPECT_TRUE(eventually([&] { return batch_output_ready(folder + QStringLiteral("kelmordev.dat")); }));
    };
    // While the report is open, all three files are still there.
    QByteArray batch_seen;
    bool tool_seen = false, listing_seen = false;
    tp.dialogs.on_message = [&](const ScriptedDialogs::Shown&) {
        batch_seen = read_all(folder + QStringLiteral("kelmordev.bat"));
        tool_seen = QFileInfo(folder + QStringLiteral("devcon.exe")).isExecutable();
        listing_seen = QFileInfo::exists(folder + QStringLiteral("kelmordev.dat"));
    };
    window.on_detect_item();

    EXPECT_EQ(batch_seen, device_check_batch());
    EXPECT_TRUE(tool_seen);
    EXPECT_TRUE(listing_seen);
    EXPECT_EQ(tp.clock.event_rounds, 1);
    EXPECT_LE(tp.clock.waits, 1);
    ASSERT_EQ(tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(tp.dialogs.messages[0].icon, Icon::information);
    EXPECT_EQ(tp.dialogs.messages[0].buttons, Buttons::ok);
    EXPECT_EQ(tp.dialogs.messages[0].text,
              QStringLiteral("发现打印机：HP LaserJet MFP M28w , USB 设备 VID_1A86&PID_7584 , 联想 M7400 打印机\r\n"
                             "发现扫描仪：Noname frontend-tester , Noname frontend-tester , HP LaserJet MFP M28w , "
                             "Canon CanoScan LiDE 220\r\n"
                             "未知设备(疑似驱动未安装)：Plustek OpticSlim 2680H , 联想 M7400 打印机\r\n"
                             "发现一体机：HP LaserJet MFP M28w   \r\n"
                             "疑似未安装驱动的一体机扫描设备：联想 M7400 打印机   "));
    // Only the folder stays, for this user alone.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(mode_of(folder), 0700);
}

// USB strings are whatever a device says: names that hold the listing's own separator, in
// an all-in-one device and in a scanner, leave the report's form whole. Each name shows
// with a full-width equals sign in the separator's place, the same in every list.
TEST_F(DeviceCheck, SeparatorInADeviceNameLeavesTheReportWhole) {
    struct Case {
        const char* name;
        const char* product;  // as the device reports it
        const char* shown;    // in the report
    };
    const Case cases[] = {
        {"separator in the middle", "Evil *=* MFP", "Evil *＝* MFP"},
        {"separators overlapping", "*=*=*", "*＝*＝*"},
        {"separator alone", "*=*", "*＝*"},
        {"halves of a separator", "A*= =*B", "A*= =*B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray scanner_product = QByteArray("Scan ") + c.product;
        FakeMachine machine({
            {"1-1", "03f0", "2b17", nullptr, c.product, {{"07", "usblp"}, {"06", nullptr}}, "E:libsane_matched=yes\n"},
            {"1-2", "04a9", "190f", nullptr, scanner_product.constData(), {{"06", nullptr}}, "E:libsane_matched=yes\n"},
        });
        tp.dialogs.messages.clear();
        tp.clock.on_wait = [&](int) {
            EXPECT_TRUE(eventually([&] { return batch_output_ready(folder + QStringLiteral("kelmordev.dat")); }));
        };
        window.on_detect_item();
        const QString shown = QString::fromUtf8(c.shown);
        ASSERT_EQ(tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(tp.dialogs.messages[0].text,
                  QStringLiteral("发现打印机：%1\r\n"
                                 "发现扫描仪：Noname frontend-tester , Noname frontend-tester , %1 , Scan %1\r\n"
                                 "未知设备(疑似驱动未安装)：\r\n"
                                 "发现一体机：%1   ")
                      .arg(shown));
    }
}

// Something keeps the tool from being written and run (here a folder in its place): the
// message, the empty report, then the deletions.
TEST_F(DeviceCheck, NoListingWithinTenWaits) {
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("devcon.exe")));
    std::vector<QString> order;
    bool batch_there = false;
    tp.clock.on_wait = [&](int) { batch_there = QFileInfo::exists(folder + QStringLiteral("kelmordev.bat")); };
    tp.dialogs.on_message = [&](const ScriptedDialogs::Shown& shown) {
        order.push_back(shown.text);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("kelmordev.bat")));  // not deleted yet
    };
    window.run_device_check();

    EXPECT_TRUE(batch_there);
    EXPECT_EQ(tp.clock.waits, 10);
    ASSERT_EQ(tp.dialogs.messages.size(), 2u);
    EXPECT_EQ(tp.dialogs.messages[0].text, kTimeOutMessage);
    EXPECT_EQ(tp.dialogs.messages[0].icon, Icon::error);
    EXPECT_EQ(tp.dialogs.messages[0].buttons, Buttons::ok);
    EXPECT_EQ(tp.dialogs.messages[1].text, kEmptyReport);
    EXPECT_EQ(tp.dialogs.messages[1].icon, Icon::information);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("kelmordev.bat")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("kelmordev.dat")));
}

// A listing that is there but still being written keeps the check waiting; one left behind
// complete is read at once.
TEST_F(DeviceCheck, ListingStillLockedIsAwaited) {
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("devcon.exe")));  // no batch of its own runs
    const QString listing = folder + QStringLiteral("kelmordev.dat");
    {
        QFile f(listing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("USB\\1 : X\r\n*=* \r\nUSB\\2 : X\r\n*=* \r\n");
    }
    const int fd = ::open(QFile::encodeName(listing).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    tp.clock.on_wait = [&](int n) {
        if (n != 3) return;
        ::close(fd);  // the writer is done (once a passing copy of its handle, if any, is gone too)
        EXPECT_TRUE(eventually([&] { return batch_output_ready(listing); }));
    };
    window.run_device_check();
    EXPECT_EQ(tp.clock.waits, 3);
    ASSERT_EQ(tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(tp.dialogs.messages[0].text,
              QStringLiteral("发现打印机：X\r\n发现扫描仪：X\r\n未知设备(疑似驱动未安装)：\r\n发现一体机：X   "));
    EXPECT_FALSE(QFileInfo::exists(listing));
}

// The check's folder is the user's alone; one that cannot be made so is not used at all.
TEST_F(DeviceCheck, FolderOfTheUserAlone) {
    QTemporaryDir elsewhere;
    const QString parent = folder.chopped(QStringLiteral("devcheck/").size());
    ASSERT_TRUE(QDir().mkpath(parent));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.chopped(1)));
    window.run_device_check();
    ASSERT_EQ(tp.dialogs.messages.size(), 2u);
    EXPECT_EQ(tp.dialogs.messages[0].text, kTimeOutMessage);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// The check needs no window: it works in the folder it is given, with the clock and the
// dialogs it is given, and says what it found.
TEST(CheckDevices, WorksInTheFolderItIsGiven) {
    ScriptedClock clock;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString given = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(given + QStringLiteral("devcon.exe")));  // no batch of its own runs
    {
        QFile f(given + QStringLiteral("kelmordev.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("USB\\1 : P\r\n*=* \r\nUSB\\2 : S\r\n*=* \r\n");
    }
    const DeviceCheckOutcome found = check_devices(given, clock, dialogs);
    EXPECT_TRUE(found.listing_read);
    EXPECT_EQ(found.lists.printers, std::vector<QByteArray>{"P"});
    EXPECT_EQ(found.lists.imaging, std::vector<QByteArray>{"S"});
    EXPECT_EQ(clock.waits, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(given + QStringLiteral("kelmordev.dat")));

    // Without a folder nothing is written; the check waits its ten seconds and reports none.
    ScriptedClock other_clock;
    ScriptedDialogs other_dialogs;
    const DeviceCheckOutcome none = check_devices(QString(), other_clock, other_dialogs);
    EXPECT_FALSE(none.listing_read);
    EXPECT_EQ(other_clock.waits, 10);
    ASSERT_EQ(other_dialogs.messages.size(), 2u);
    EXPECT_EQ(other_dialogs.messages[0].text, kTimeOutMessage);
    EXPECT_EQ(other_dialogs.messages[1].text, kEmptyReport);
}

TEST(DeviceCheckFolder, MadePrivate) {
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("made"));
    EXPECT_TRUE(make_private_folder(made));
    EXPECT_EQ(mode_of(made), 0700);

    const QString open_one = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open_one));
    ASSERT_EQ(::chmod(QFile::encodeName(open_one).constData(), 0777), 0);
    EXPECT_TRUE(make_private_folder(open_one));
    EXPECT_EQ(mode_of(open_one), 0700);

    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_FALSE(make_private_folder(link));

    const QString file = dir.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(make_private_folder(file));

    EXPECT_FALSE(make_private_folder(dir.filePath(QStringLiteral("no/such/parent"))));
}

}  // namespace
}  // namespace varudo::test
