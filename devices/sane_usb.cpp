#include "devices/sane_usb.h"

#include <QRegularExpression>

namespace varudo {

bool usb_address_in_sane_name(const QString& name, UsbAddress* out) {
    // Three digits each, as the USB layer of SANE writes them; a longer number is some other
    // part of the name.
    static const QRegularExpression pattern(QStringLiteral("(?:^|:)libusb:(\\d{3}):(\\d{3})(?:$|[^0-9])"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return false;
    out->bus = m.captured(1).toInt();
    out->device = m.captured(2).toInt();
    return true;
}

bool sane_lists_usb_device(const std::vector<QString>& sane_names, UsbAddress address) {
    for (const QString& name : sane_names) {
        UsbAddress listed;
        if (usb_address_in_sane_name(name, &listed) && listed == address) return true;
    }
    return false;
}

}  // namespace varudo
