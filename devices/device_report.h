#pragma once
// The device check's report: the listing file cut into its three sections, the device names
// taken out of them, and the text shown to the user. All on the file's GBK bytes, so names
// are compared byte for byte.
#include <QByteArray>
#include <QString>
#include <vector>

namespace varudo {

struct DeviceLists {
    std::vector<QByteArray> printers;
    std::vector<QByteArray> imaging;
    std::vector<QByteArray> unknown;
};

struct DeviceSections {
    QByteArray printers, imaging, unknown;
};

// Cuts at the first "*=*" and then at the next one. A missing separator leaves the whole
// rest in the section being cut and the later sections empty.
DeviceSections cut_device_sections(const QByteArray& text);

// The names of one section: one per CR LF ended line that holds a colon, from two bytes after
// its first colon up to the line's CR. Text after the last CR LF is not a line.
std::vector<QByteArray> device_names(const QByteArray& section);

// Both steps on the whole listing.
DeviceLists parse_device_listing(const QByteArray& text);

// The report as GBK bytes: the three lists, then the all-in-one line and the line of
// all-in-one devices without a driver when there are any.
QByteArray device_report(const DeviceLists& lists);

// The same, as text for the message box.
QString device_report_text(const DeviceLists& lists);

}  // namespace varudo
