// The device tool as the check runs it: written out from the program's resources and started
// on a fake machine.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "device_fixture.h"
#include "devices/sane_usb.h"
#include "support/cups_server.h"

namespace varudo::test {
namespace {

// The exit code stays -1 unless the tool ended normally, so a hang or a crash can't pass for the
// expected 0 or 2.
struct ToolRun {
    int exit_code = -1;
    QByteArray out;
};

// Runs a fresh copy of the tool from a folder that goes away on return. The child inherits this
// process's environment, so a test must set up its fake machine before calling. A tool that
// doesn't finish is recorded as a failure, and the caller still gets a result with empty output.
ToolRun run_tool(const QStringList& args) {
    QTemporaryDir dir;
    QProcess p;
    p.start(write_tool(dir.path()), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "the tool did not end";
        p.kill();
        // Reaps the killed process before p is destroyed and its folder removed.
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit; a crash is turned into -1.
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

TEST(DeviceTool, CarriedAmongResources) {
    const QByteArray bytes = device_tool_bytes();
    ASSERT_GT(bytes.size(), 1000);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the E of ELF would become part of the escape.
    EXPECT_TRUE(
        bytes.startsWith("\x7F"
                         "ELF"));
    QTemporaryDir dir;
    const QFileInfo written(write_tool(dir.path()));
    EXPECT_EQ(written.size(), bytes.size());
    EXPECT_TRUE(written.isExecutable());
}

TEST(DeviceTool, ListingsOfTheMachine) {
    FakeMachine machine;
    struct Case {
        const char* which;
        const char* listing;  // UTF-8, LF line ends
    };
    // The MI number is the interface's place in the device: 1-1 has its printer interface first
    // (MI_00) and its SANE-driven one second (MI_01), so it appears in two listings under
    // different ids. Device 3-1 has a printer interface without a driver and so counts as both
    // printer and unknown; the line break in its product name comes out as a blank. The receiver
    // 2-1 and the root hub belong in no listing.
    const Case cases[] = {
        {"=printer",
         "USB\\VID_03F0&PID_2B17&MI_00\\1-1 : HP LaserJet MFP M28w\n"
         "USB\\VID_1A86&PID_7584&MI_00\\2-2 : USB 设备 VID_1A86&PID_7584\n"
         "USB\\VID_17EF&PID_5678&MI_00\\3-1 : 联想 M7400 打印机\n"
         "共找到 3 个设备。\n"},
        {"=image",
         "SANE\\test_0 : Noname frontend-tester\n"
         "SANE\\test_1 : Noname frontend-tester\n"
         "USB\\VID_03F0&PID_2B17&MI_01\\1-1 : HP LaserJet MFP M28w\n"
         "USB\\VID_04A9&PID_190F&MI_00\\1-2 : Canon CanoScan LiDE 220\n"
         "共找到 4 个设备。\n"},
        // Only devices that neither a kernel driver nor a SANE backend drives.
        {"=unknown",
         "USB\\VID_07B3&PID_0C3B&MI_00\\1-3 : Plustek OpticSlim 2680H\n"
         "USB\\VID_17EF&PID_5678&MI_00\\3-1 : 联想 M7400 打印机\n"
         "共找到 2 个设备。\n"},
        // Class names are taken in any case, as the batch's own tool does.
        {"=PRINTER",
         "USB\\VID_03F0&PID_2B17&MI_00\\1-1 : HP LaserJet MFP M28w\n"
         "USB\\VID_1A86&PID_7584&MI_00\\2-2 : USB 设备 VID_1A86&PID_7584\n"
         "USB\\VID_17EF&PID_5678&MI_00\\3-1 : 联想 M7400 打印机\n"
         "共找到 3 个设备。\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run_tool({QStringLiteral("findall"), QString::fromLatin1(c.which)});
        EXPECT_EQ(r.exit_code, 0) << c.which;
        // Line ends can be replaced after the conversion, since a GBK trail byte is never as low
        // as LF. The output is turned back from GBK only to make a failure readable.
        EXPECT_EQ(r.out, gbk(c.listing).replace("\n", "\r\n")) << c.which << "\n" << from_gbk(r.out).toStdString();
    }
}

// The print server's queues come first in the printer listing, described by their own
// description, or by their name when they have none.
TEST(DeviceTool, PrintServerQueues) {
    // Comes before the server because it points CUPS_SERVER at a socket where nothing answers;
    // made later, it would overwrite an address set for the server.
    FakeMachine machine;
    PrivateCups cups;
    ASSERT_TRUE(cups.start()) << cups.error().toStdString();
    QProcess lpadmin;
    // The "-E" has to follow "-p": there it enables the queue and lets it accept jobs, while ahead
    // of it lpadmin would read it as a request for encryption. "-D" sets the description that the
    // listing must show in place of "office".
    lpadmin.start(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), QStringLiteral("office"), QStringLiteral("-E"), QStringLiteral("-v"),
                   QStringLiteral("varudo-capture:/"), QStringLiteral("-m"), QStringLiteral("raw"),
                   QStringLiteral("-D"), QStringLiteral("联想 M7400 打印机")});
    ASSERT_TRUE(lpadmin.waitForFinished(60000));
    ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();

    const ToolRun r = run_tool({QStringLiteral("findall"), QStringLiteral("=printer")});
    EXPECT_EQ(r.exit_code, 0);
    // Two queues and the three USB printers make the count of 5. The queue varudo-test shows its
    // own name, having no description.
    EXPECT_EQ(r.out, gbk("CUPS\\office : 联想 M7400 打印机\r\n"
                         "CUPS\\varudo-test : varudo-test\r\n"
                         "USB\\VID_03F0&PID_2B17&MI_00\\1-1 : HP LaserJet MFP M28w\r\n"
                         "USB\\VID_1A86&PID_7584&MI_00\\2-2 : USB 设备 VID_1A86&PID_7584\r\n"
                         "USB\\VID_17EF&PID_5678&MI_00\\3-1 : 联想 M7400 打印机\r\n"
                         "共找到 5 个设备。\r\n"))
        << from_gbk(r.out).toStdString();

    // A server that has gone leaves the USB printers.
    cups.stop();
    // The same command must still succeed; with the queues gone, the first line is a USB printer.
    const ToolRun after = run_tool({QStringLiteral("findall"), QStringLiteral("=printer")});
    EXPECT_EQ(after.exit_code, 0);
    EXPECT_TRUE(after.out.startsWith("USB\\VID_03F0")) << from_gbk(after.out).toStdString();
}

// A backend that names the USB device by bus and device number drives it, whatever udev says.
TEST(DeviceTool, UsbDeviceThatSaneListsIsAnImagingDevice) {
    // Both devices have number 9 and differ in bus, which FakeSysfs takes from the names: 1 for
    // "1-4" and 2 for "2-4". The SANE name 001:009 therefore fits only the first, and matching by
    // device number alone would wrongly take in both. Neither has udev properties, so the SANE
    // name is all that can tell them apart.
    FakeSysfs sysfs({{"1-4", "04b8", "0142", "Epson", "Perfection V33", {{"ff", nullptr}}, nullptr, 9},
                     {"2-4", "04b8", "0143", "Epson", "Perfection V37", {{"ff", nullptr}}, nullptr, 9}});
    qputenv("VARUDO_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
    QTemporaryDir nowhere;
    qputenv("CUPS_SERVER", QFile::encodeName(nowhere.filePath(QStringLiteral("no-server.sock"))));
    SaneTestBackend sane({}, true);  // lists "faulty:libusb:001:009"
    ASSERT_TRUE(sane.ok());
    const ToolRun image = run_tool({QStringLiteral("findall"), QStringLiteral("=image")});
    EXPECT_TRUE(image.out.contains("USB\\VID_04B8&PID_0142&MI_00\\1-4 : Epson Perfection V33\r\n"))
        << from_gbk(image.out).toStdString();
    EXPECT_FALSE(image.out.contains("Perfection V37")) << from_gbk(image.out).toStdString();
    const ToolRun unknown = run_tool({QStringLiteral("findall"), QStringLiteral("=unknown")});
    // The exact comparison also shows that the V33, once claimed as an imaging device, is no
    // longer unknown.
    EXPECT_EQ(unknown.out, gbk("USB\\VID_04B8&PID_0143&MI_00\\2-4 : Epson Perfection V37\r\n"
                               "共找到 1 个设备。\r\n"))
        << from_gbk(unknown.out).toStdString();
}

TEST(UsbAddressInSaneName, ReadsBusAndDeviceNumber) {
    struct Case {
        const char* name;
        bool found;
        int bus, device;
    };
    // "libusb" must start the name or follow a colon, and both numbers must have exactly three
    // digits, with the end or another colon after them. They are read as decimal despite leading
    // zeros: "012" is 12, not octal 10.
    const Case cases[] = {
        {"epson2:libusb:001:004", true, 1, 4},         {"libusb:012:127", true, 12, 127},
        {"genesys:libusb:003:010:extra", true, 3, 10}, {"plustek:libusb:0001:004", false, 0, 0},  // not three digits
        {"fujitsu:libusb:001:0045", false, 0, 0},      {"xlibusb:001:004", false, 0, 0},
        {"net:192.168.1.5:epson2", false, 0, 0},       {"test:0", false, 0, 0},
    };
    for (const Case& c : cases) {
        UsbAddress a;
        EXPECT_EQ(usb_address_in_sane_name(QString::fromLatin1(c.name), &a), c.found) << c.name;
        // The address is compared only when one was found.
        if (c.found) EXPECT_EQ(a, (UsbAddress{c.bus, c.device})) << c.name;
    }
    // Any name in the list may match. The second call swaps bus and device to show that their
    // order matters.
    EXPECT_TRUE(sane_lists_usb_device({QStringLiteral("test:0"), QStringLiteral("x:libusb:002:007")}, {2, 7}));
    EXPECT_FALSE(sane_lists_usb_device({QStringLiteral("x:libusb:002:007")}, {7, 2}));
}

TEST(DeviceTool, EmptyMachine) {
    FakeSysfs sysfs({});
    qputenv("VARUDO_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
    QTemporaryDir nowhere;
    qputenv("CUPS_SERVER", QFile::encodeName(nowhere.filePath(QStringLiteral("no-server.sock"))));
    QTemporaryDir sane;  // a SANE set-up without backends
    // Opening for writing is enough to create an empty dll.conf, which names no backend to load.
    QFile(sane.filePath(QStringLiteral("dll.conf"))).open(QIODevice::WriteOnly);
    // The path has no trailing colon, so SANE doesn't add its default folders and the real
    // machine's backends stay out of the result.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    for (const char* which : {"=printer", "=image", "=unknown"}) {
        const ToolRun r = run_tool({QStringLiteral("findall"), QString::fromLatin1(which)});
        EXPECT_EQ(r.exit_code, 0) << which;
        // Finding nothing is a success: exit code 0 and a single line in place of the count.
        EXPECT_EQ(r.out, gbk("未找到匹配的设备。\r\n")) << which;
    }
}

TEST(DeviceTool, RefusesOtherCommands) {
    FakeMachine machine;
    // In turn: no command, no class, a class that isn't known, and a command that isn't known.
    const QStringList calls[] = {{},
                                 {QStringLiteral("findall")},
                                 {QStringLiteral("findall"), QStringLiteral("=usb")},
                                 {QStringLiteral("remove"), QStringLiteral("=printer")}};
    for (const QStringList& args : calls) {
        const ToolRun r = run_tool(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(u' ').toStdString();
        // The fake machine does have devices, so empty output shows a refusal and not an empty
        // listing, which would still print its closing line.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

}  // namespace
}  // namespace varudo::test
