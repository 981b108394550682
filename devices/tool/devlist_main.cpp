// The device listing tool that the device check writes out and runs. It answers
//   findall =printer    the CUPS queues and the USB devices with a printer interface
//   findall =image      the SANE devices and the USB devices with a still-image interface or
//                       that a SANE backend drives
//   findall =unknown    the USB devices with an interface that no kernel driver has claimed,
//                       unless a SANE backend drives them (it talks to them without a driver)
// with one line per device, "<instance id> : <description>", and a closing count line
// without a colon, in GBK with CR LF line ends. A USB device is described by its
// manufacturer and product strings, so that an all-in-one device has one name in every list.
// A SANE backend drives a USB device that udev marks with "libsane_matched" (from the rules
// SANE installs) or that SANE lists by its bus and device number.
// Where the lists come from can be set through the environment: VARUDO_SYSFS_ROOT (instead
// of /sys; udev's properties of a device are then read from the file "udev" in its folder, in
// the form of udev's database, "E:KEY=VALUE" lines), CUPS_SERVER and SANE_CONFIG_DIR.
//
// Called with the batch argument it carries out a batch file instead (devices/batch_runner.h).
#include <cups/cups.h>
#include <libudev.h>
#include <sane/sane.h>
#include <sys/stat.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/batch_runner.h"
#include "devices/sane_usb.h"
#include "platform/gbk.h"

namespace varudo {
namespace {

struct Device {
    QString id;
    QString description;
};

// Instance ids hold no colon (the check cuts each line at its first colon) and no blanks.
QString clean_id(QString id) {
    for (QChar& c : id) {
        if (c == u':' || c.isSpace() || c.category() == QChar::Other_Control) c = u'_';
    }
    return id;
}

// Descriptions stay on their line.
QString clean_description(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) c = u' ';
    }
    return text.simplified();
}

// ---- CUPS ----

std::vector<Device> cups_queues() {
    std::vector<Device> out;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr);
    if (!http) return out;
    httpSetTimeout(http, 5.0, nullptr, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "printer-info"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (response) {
        ipp_attribute_t* a = ippFirstAttribute(response);
        while (a) {
            while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER) a = ippNextAttribute(response);
            if (!a) break;
            QString name, info;
            for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
                const char* attr = ippGetName(a);
                const char* value = ippGetString(a, 0, nullptr);
                if (!attr || !value) continue;
                if (std::strcmp(attr, "printer-name") == 0) name = QString::fromUtf8(value);
                if (std::strcmp(attr, "printer-info") == 0) info = QString::fromUtf8(value);
            }
            if (name.isEmpty()) continue;
            info = clean_description(info);
            out.push_back({QStringLiteral("CUPS\\") + clean_id(name), info.isEmpty() ? clean_description(name) : info});
        }
        ippDelete(response);
    }
    httpClose(http);
    return out;
}

// ---- SANE ----

// The SANE devices; their SANE names in `names` when given.
std::vector<Device> sane_devices(std::vector<QString>* names = nullptr) {
    std::vector<Device> out;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list) {
        for (int i = 0; list[i]; ++i) {
            const QString name = QString::fromUtf8(list[i]->name ? list[i]->name : "");
            QString description =
                clean_description(QString::fromUtf8(list[i]->vendor ? list[i]->vendor : "") + QLatin1Char(' ') +
                                  QString::fromUtf8(list[i]->model ? list[i]->model : ""));
            if (description.isEmpty()) description = clean_description(name);
            out.push_back({QStringLiteral("SANE\\") + clean_id(name), description});
            if (names) names->push_back(name);
        }
    }
    sane_exit();
    return out;
}

// ---- USB, from sysfs ----

struct UsbInterface {
    int number = 0;
    int cls = -1;
    bool claimed = false;
};

struct UsbDevice {
    QString name;  // the kernel's name, e.g. "1-1.2"
    uint vendor = 0, product_id = 0;
    UsbAddress address;
    bool sane_matched = false;  // udev's rules of SANE know it
    QString description;
    std::vector<UsbInterface> interfaces;
};

QString read_text(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.read(4096)).trimmed();
}

uint read_hex(const QString& path, bool* ok = nullptr) { return read_text(path).toUInt(ok, 16); }

bool link_present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString usb_description(const QString& manufacturer, const QString& product, uint vendor, uint product_id) {
    QString text;
    if (!product.isEmpty() && !manufacturer.isEmpty() && !product.startsWith(manufacturer, Qt::CaseInsensitive)) {
        text = manufacturer + QLatin1Char(' ') + product;
    } else {
        text = product.isEmpty() ? manufacturer : product;
    }
    text = clean_description(text);
    if (text.isEmpty()) text = QString::asprintf("USB 设备 VID_%04X&PID_%04X", vendor, product_id);
    return text;
}

// A property that udev gave the USB device of that kernel name; empty when it has none.
QString udev_property(const QString& fake_root, const QString& device_dir, const QString& name, const char* key) {
    if (!fake_root.isEmpty()) {
        QFile f(device_dir + QStringLiteral("/udev"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QByteArray prefix = QByteArray("E:") + key + '=';
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size())).trimmed();
        return QString();
    }
    static udev* context = udev_new();
    if (!context) return QString();
    udev_device* dev = udev_device_new_from_subsystem_sysname(context, "usb", name.toUtf8().constData());
    if (!dev) return QString();
    const char* value = udev_device_get_property_value(dev, key);
    const QString text = QString::fromUtf8(value ? value : "");
    udev_device_unref(dev);
    return text;
}

std::vector<UsbDevice> usb_devices() {
    const QString fake_root = qEnvironmentVariable("VARUDO_SYSFS_ROOT");
    const QString root = fake_root.isEmpty() ? QStringLiteral("/sys") : fake_root;
    const QDir devices(root + QStringLiteral("/bus/usb/devices"));
    std::vector<UsbDevice> out;
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.contains(u':')) continue;  // an interface, read with its device
        const QString dir = devices.filePath(name);
        UsbDevice dev;
        dev.name = name;
        dev.vendor = read_hex(dir + QStringLiteral("/idVendor"));
        dev.product_id = read_hex(dir + QStringLiteral("/idProduct"));
        dev.address = {read_text(dir + QStringLiteral("/busnum")).toInt(),
                       read_text(dir + QStringLiteral("/devnum")).toInt()};
        const QString matched = udev_property(fake_root, dir, name, "libsane_matched");
        dev.sane_matched = !matched.isEmpty() && matched != QLatin1String("0") && matched != QLatin1String("no");
        dev.description = usb_description(read_text(dir + QStringLiteral("/manufacturer")),
                                          read_text(dir + QStringLiteral("/product")), dev.vendor, dev.product_id);
        const QDir d(dir);
        for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!sub.contains(u':')) continue;
            const QString intf = d.filePath(sub);
            bool ok = false;
            UsbInterface i;
            i.cls = int(read_hex(intf + QStringLiteral("/bInterfaceClass"), &ok));
            if (!ok) continue;
            i.number = int(read_hex(intf + QStringLiteral("/bInterfaceNumber")));
            i.claimed = link_present(intf + QStringLiteral("/driver"));
            dev.interfaces.push_back(i);
        }
        out.push_back(dev);
    }
    return out;
}

constexpr int kPrinterClass = 0x07;
constexpr int kStillImageClass = 0x06;

Device usb_entry(const UsbDevice& dev, const UsbInterface& intf) {
    return {QString::asprintf("USB\\VID_%04X&PID_%04X&MI_%02X\\", dev.vendor, dev.product_id, intf.number) +
                clean_id(dev.name),
            dev.description};
}

// Each device once, by its first interface that matches.
template <class Match>
void add_usb(std::vector<Device>& out, const std::vector<UsbDevice>& usb, Match match) {
    for (const UsbDevice& dev : usb) {
        for (const UsbInterface& intf : dev.interfaces) {
            if (match(intf)) {
                out.push_back(usb_entry(dev, intf));
                break;
            }
        }
    }
}

bool driven_by_sane(const UsbDevice& dev, const std::vector<QString>& sane_names) {
    return dev.sane_matched || (dev.address.bus > 0 && sane_lists_usb_device(sane_names, dev.address));
}

// The imaging devices on USB: those with a still-image interface, and those a SANE backend
// drives, each by its still-image interface, else the first one no kernel driver claims.
void add_usb_imaging(std::vector<Device>& out, const std::vector<UsbDevice>& usb,
                     const std::vector<QString>& sane_names) {
    for (const UsbDevice& dev : usb) {
        const UsbInterface* chosen = nullptr;
        for (const UsbInterface& intf : dev.interfaces) {
            if (intf.cls == kStillImageClass) {
                chosen = &intf;
                break;
            }
        }
        if (!chosen && !dev.interfaces.empty() && driven_by_sane(dev, sane_names)) {
            chosen = &dev.interfaces.front();
            for (const UsbInterface& intf : dev.interfaces) {
                if (!intf.claimed) {
                    chosen = &intf;
                    break;
                }
            }
        }
        if (chosen) out.push_back(usb_entry(dev, *chosen));
    }
}

// The devices that neither a kernel driver nor a SANE backend drives.
void add_usb_unknown(std::vector<Device>& out, const std::vector<UsbDevice>& usb,
                     const std::vector<QString>& sane_names) {
    std::vector<UsbDevice> driverless;
    for (const UsbDevice& dev : usb)
        if (!driven_by_sane(dev, sane_names)) driverless.push_back(dev);
    add_usb(out, driverless, [](const UsbInterface& i) { return !i.claimed; });
}

// The check cuts the listing into its sections at each "*=*" anywhere in it, so none may come
// from a device: a name that holds one (a USB product string is whatever the device says)
// keeps its look with a full-width equals sign in its place, the same in every list, so that
// an all-in-one device still has one name. GBK's second bytes never encode '*' or '='.
QString keep_off_separator(QString text) {
    const QString separator = QStringLiteral("*=*");
    // Overlapping separators ("*=*=*") need more than one pass.
    while (text.contains(separator)) text.replace(separator, QStringLiteral("*\uFF1D*"));
    return text;
}

void print_listing(const std::vector<Device>& devices) {
    QByteArray out;
    for (const Device& d : devices)
        out += to_gbk(keep_off_separator(d.id) + QStringLiteral(" : ") + keep_off_separator(d.description)) + "\r\n";
    if (devices.empty()) {
        out += to_gbk(QStringLiteral("未找到匹配的设备。")) + "\r\n";
    } else {
        out += to_gbk(QStringLiteral("共找到 %1 个设备。").arg(devices.size())) + "\r\n";
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: devcon findall =printer | =image | =unknown\n", stderr);
    return 2;
}

}  // namespace
}  // namespace varudo

int main(int argc, char** argv) {
    using namespace varudo;
    if (argc == 3 && std::strcmp(argv[1], kRunBatchArgument) == 0) {
        return run_batch(QDir::currentPath(), QFile::decodeName(argv[2])) ? 0 : 1;
    }
    if (argc != 3 || QByteArray(argv[1]).toLower() != "findall") return usage();
    const QByteArray which = QByteArray(argv[2]).toLower();
    std::vector<Device> devices;
    if (which == "=printer") {
        devices = cups_queues();
        add_usb(devices, usb_devices(), [](const UsbInterface& i) { return i.cls == kPrinterClass; });
    } else if (which == "=image") {
        std::vector<QString> sane_names;
        devices = sane_devices(&sane_names);
        add_usb_imaging(devices, usb_devices(), sane_names);
    } else if (which == "=unknown") {
        std::vector<QString> sane_names;
        sane_devices(&sane_names);
        add_usb_unknown(devices, usb_devices(), sane_names);
    } else {
        return usage();
    }
    print_listing(devices);
    return 0;
}
