#pragma once
// The machine as the device tool sees it in tests: a small sysfs tree of USB devices, SANE's
// "test" devices, and a CUPS server address where no server answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <vector>

#include "devices/device_check.h"
#include "platform/gbk.h"
#include "support/sane_test_backend.h"

namespace varudo::test {

struct FakeInterface {
    const char* cls;     // bInterfaceClass, two hex digits
    const char* driver;  // the claiming driver, or nullptr
};

struct FakeUsbDevice {
    const char* name;  // the kernel's name, "1-1"
    const char* vendor;
    const char* product_id;
    const char* manufacturer;  // nullptr: the device has no such string
    const char* product;
    std::vector<FakeInterface> interfaces;
    const char* udev = nullptr;  // udev's properties, "E:KEY=VALUE" lines
    int devnum = 0;              // 0: numbered by its place in the list
};

// Laid out like the kernel's: the devices under devices/, bus/usb/devices/ linking to them,
// each interface a folder "<device>:1.<n>" inside its device with a "driver" link when claimed.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::vector<FakeUsbDevice>& devices) {
        const QString bus = dir_.filePath(QStringLiteral("bus/usb/devices"));
        QDir().mkpath(bus);
        int place = 1;
        for (const FakeUsbDevice& d : devices) {
            const QString name = QString::fromUtf8(d.name);
            const QString real = dir_.filePath(QStringLiteral("devices/pci0000:00/usb/") + name);
            QDir().mkpath(real);
            // Bus number from the kernel's name ("2-1" is on bus 2, "usb1" is bus 1's hub).
            const QString bus_digits = name.startsWith(QStringLiteral("usb")) ? name.mid(3) : name.section(u'-', 0, 0);
            write(real + QStringLiteral("/busnum"), bus_digits.toUtf8());
            write(real + QStringLiteral("/devnum"), QByteArray::number(d.devnum ? d.devnum : ++place));
            if (d.udev) write(real + QStringLiteral("/udev"), d.udev);
            write(real + QStringLiteral("/idVendor"), d.vendor);
            write(real + QStringLiteral("/idProduct"), d.product_id);
            if (d.manufacturer) write(real + QStringLiteral("/manufacturer"), d.manufacturer);
            if (d.product) write(real + QStringLiteral("/product"), d.product);
            for (size_t i = 0; i < d.interfaces.size(); ++i) {
                const QString intf = real + QLatin1Char('/') + name + QStringLiteral(":1.%1").arg(i);
                QDir().mkpath(intf);
                write(intf + QStringLiteral("/bInterfaceClass"), d.interfaces[i].cls);
                write(intf + QStringLiteral("/bInterfaceNumber"),
                      QByteArray::number(int(i), 16).rightJustified(2, '0'));
                if (d.interfaces[i].driver) {
                    const QString driver = dir_.filePath(QStringLiteral("bus/usb/drivers/")) + d.interfaces[i].driver;
                    QDir().mkpath(driver);
                    QFile::link(driver, intf + QStringLiteral("/driver"));
                }
            }
            QFile::link(real, bus + QLatin1Char('/') + name);
        }
    }
    QString root() const { return dir_.path(); }

private:
    static void write(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(text + '\n');
    }
    QTemporaryDir dir_;
};

// An all-in-one device whose scanner interface a SANE backend drives without a kernel driver,
// a flatbed that SANE drives the same way, a scanner that nothing drives, a device that is
// neither, a printer without strings, a printer without a driver whose product string has a
// line break, and a root hub.
inline std::vector<FakeUsbDevice> usual_devices() {
    return {
        {"1-1",
         "03f0",
         "2b17",
         "HP",
         "HP LaserJet MFP M28w",
         {{"07", "usblp"}, {"06", nullptr}, {"ff", "usbfs"}},
         "E:ID_VENDOR=HP\nE:libsane_matched=yes\n"},
        {"1-2", "04a9", "190f", "Canon", "CanoScan LiDE 220", {{"ff", nullptr}}, "E:libsane_matched=yes\n"},
        {"1-3", "07b3", "0c3b", "Plustek", "OpticSlim 2680H", {{"ff", nullptr}}, "E:ID_VENDOR=Plustek\n"},
        {"2-1", "046d", "c52b", "Logitech", "USB Receiver", {{"03", "usbhid"}}},
        {"2-2", "1a86", "7584", nullptr, nullptr, {{"07", "usblp"}}},
        {"3-1", "17ef", "5678", "联想", "M7400\n打印机", {{"07", nullptr}}},
        {"usb1", "1d6b", "0002", "Linux Foundation", "2.0 root hub", {}},
    };
}

// Points the tool (and every program started from here) at the fake machine.
struct FakeMachine {
    explicit FakeMachine(const std::vector<FakeUsbDevice>& devices = usual_devices()) : sysfs(devices) {
        qputenv("VARUDO_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
        qputenv("CUPS_SERVER", QFile::encodeName(nowhere.filePath(QStringLiteral("no-server.sock"))));
        EXPECT_TRUE(sane.ok());
    }
    FakeSysfs sysfs;
    SaneTestBackend sane;  // two devices, "Noname frontend-tester"
    QTemporaryDir nowhere;
};

inline QByteArray gbk(const char* utf8) { return to_gbk(QString::fromUtf8(utf8)); }

// Waits (in real time, with a generous bound that only guards against a hang) until `done`.
inline bool eventually(const std::function<bool()>& done, int bound_ms = 60000) {
    for (int waited = 0; waited < bound_ms; waited += 10) {
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

inline QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tool from the program's resources, written into `folder` as "devcon.exe".
inline QString write_tool(const QString& folder) {
    const QString path = folder + QStringLiteral("/devcon.exe");
    EXPECT_TRUE(write_check_file(path, device_tool_bytes(), 0700));
    return path;
}

}  // namespace varudo::test
