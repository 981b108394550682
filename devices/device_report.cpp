/*
 * Turns the raw device listing into the text shown to the user. parse_device_listing cuts the
 * bytes into three sections and takes the names out of each; device_report then writes the three
 * lists and looks for names that occur in two of them. Work stays in GBK bytes until
 * device_report_text converts the finished report.
 */
#include "devices/device_report.h"

#include "platform/gbk.h"

namespace varudo {

namespace {

const QByteArray kSeparator = QByteArrayLiteral("*=*");

// Splits `text` at the first separator: the left part keeps the separator's first "*",
// the rest starts with "=*". Without a separator the rest is empty.
std::pair<QByteArray, QByteArray> cut_at_separator(const QByteArray& text) {
    const qsizetype at = text.indexOf(kSeparator);
    if (at < 0) return {text, QByteArray()};
    // The cut falls inside the separator: "A*=*B" gives "A*" and "=*B". The leftovers hold no
    // colon, so device_names passes over them.
    return {text.left(at + 1), text.mid(at + 1)};
}

QByteArray joined(const std::vector<QByteArray>& names) {
    QByteArray out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += " , ";
        out += names[i];
    }
    return out;
}

}  // namespace

DeviceSections cut_device_sections(const QByteArray& text) {
    DeviceSections s;
    auto [printers, rest] = cut_at_separator(text);
    auto [imaging, unknown] = cut_at_separator(rest);
    s.printers = printers;
    s.imaging = imaging;
    s.unknown = unknown;
    return s;
}

std::vector<QByteArray> device_names(const QByteArray& section) {
    std::vector<QByteArray> names;
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = section.indexOf("\r\n", start);
        if (cr < 0) break;
        // The line runs up to and including the CR; the next one begins with the LF.
        const QByteArray line = section.mid(start, cr + 1 - start);
        start = cr + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        // Two bytes after the colon (colon and blank) up to the closing CR.
        const qsizetype from = colon + 2;
        // For "a: Foo\r" the colon is at 1, from is 3 and the length is 7 - 1 - 3 = 3, giving
        // "Foo". With nothing after the colon the length is negative, and an empty name is still
        // added.
        const qsizetype length = line.size() - 1 - from;
        names.push_back(length > 0 ? line.mid(from, length) : QByteArray());
    }
    return names;
}

DeviceLists parse_device_listing(const QByteArray& text) {
    const DeviceSections s = cut_device_sections(text);
    return {device_names(s.printers), device_names(s.imaging), device_names(s.unknown)};
}

QByteArray device_report(const DeviceLists& lists) {
    QByteArray report;
    report += to_gbk(QStringLiteral("发现打印机：")) + joined(lists.printers) + "\r\n";
    report += to_gbk(QStringLiteral("发现扫描仪：")) + joined(lists.imaging) + "\r\n";
    report += to_gbk(QStringLiteral("未知设备(疑似驱动未安装)：")) + joined(lists.unknown) + "\r\n";

    // A name found among both printers and imaging devices counts as an all-in-one. Each equal
    // pair adds it, so a printer listed twice beside one matching scanner appears twice.
    QByteArray all_in_one = to_gbk(QStringLiteral("发现一体机："));
    bool any_all_in_one = false;
    for (const QByteArray& printer : lists.printers) {
        for (const QByteArray& scanner : lists.imaging) {
            if (printer == scanner) {
                all_in_one += printer + "   ";
                any_all_in_one = true;
            }
        }
    }
    if (any_all_in_one) report += all_in_one;

    QByteArray driverless = to_gbk(QStringLiteral("疑似未安装驱动的一体机扫描设备："));
    bool any_driverless = false;
    for (const QByteArray& unknown : lists.unknown) {
        for (const QByteArray& printer : lists.printers) {
            if (unknown == printer) {
                driverless += unknown + "   ";
                any_driverless = true;
            }
        }
    }
    // The all-in-one line has no line end of its own, so this one starts with CR LF; when that
    // line is absent, a blank line results.
    if (any_driverless) report += "\r\n" + driverless;
    return report;
}

QString device_report_text(const DeviceLists& lists) { return from_gbk(device_report(lists)); }

}  // namespace varudo
