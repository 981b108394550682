// The device listing tool that the device check writes out and runs. It answers
//   findall =printer    the CUPS queues and the USB devices with a printer interface
//   findall =image      the SANE devices and the USB devices with a still-image interface
//   findall =unknown    the USB devices with an interface that no kernel driver has claimed
// with one line per device, "<instance id> : <description>", and a closing count line
// without a colon, in GBK with CR LF line ends. A USB device is described by its
// manufacturer and product strings, so that an all-in-one device has one name in every list.
// Where the lists come from can be set through the environment: VARUDO_SYSFS_ROOT (instead
// of /sys), CUPS_SERVER and SANE_CONFIG_DIR.
//
// Called with the batch argument it carries out a batch file instead (devices/batch_runner.h).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cups/cups.h>
#include <sane/sane.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/batch_runner.h"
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

std::vector<Device> sane_devices() {
    std::vector<Device> out;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list) {
        for (int i = 0; list[i]; ++i) {
            const QString name = QString::fromUtf8(list[i]->name ? list[i]->name : "");
            QString description = clean_description(QString::fromUtf8(list[i]->vendor ? list[i]->vendor : "") +
                                                    QLatin1Char(' ') +
                                                    QString::fromUtf8(list[i]->model ? list[i]->model : ""));
            if (description.isEmpty()) description = clean_description(name);
            out.push_back({QStringLiteral("SANE\\") + clean_id(name), description});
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

std::vector<UsbDevice> usb_devices() {
    QString root = qEnvironmentVariable("VARUDO_SYSFS_ROOT");
    if (root.isEmpty()) root = QStringLiteral("/sys");
    const QDir devices(root + QStringLiteral("/bus/usb/devices"));
    std::vector<UsbDevice> out;
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.contains(u':')) continue;  // an interface, read with its device
        const QString dir = devices.filePath(name);
        UsbDevice dev;
        dev.name = name;
        dev.vendor = read_hex(dir + QStringLiteral("/idVendor"));
        dev.product_id = read_hex(dir + QStringLiteral("/idProduct"));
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

void print_listing(const std::vector<Device>& devices) {
    QByteArray out;
    for (const Device& d : devices) out += to_gbk(d.id + QStringLiteral(" : ") + d.description) + "\r\n";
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
        devices = sane_devices();
        add_usb(devices, usb_devices(), [](const UsbInterface& i) { return i.cls == kStillImageClass; });
    } else if (which == "=unknown") {
        add_usb(devices, usb_devices(), [](const UsbInterface& i) { return !i.claimed; });
    } else {
        return usage();
    }
    print_listing(devices);
    return 0;
}
