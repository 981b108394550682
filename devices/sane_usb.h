#pragma once
// Which USB devices a SANE backend drives: backends that talk to a device through libusb name
// it by bus and device number ("libusb:001:004", after the backend's own prefix).
#include <QString>
#include <vector>

namespace varudo {

struct UsbAddress {
    int bus = 0;
    int device = 0;
    bool operator==(const UsbAddress&) const = default;
};

// The USB address in a SANE device name; false when the name holds none.
bool usb_address_in_sane_name(const QString& name, UsbAddress* out);

// True when one of the SANE device names is the device at `address`.
bool sane_lists_usb_device(const std::vector<QString>& sane_names, UsbAddress address);

}  // namespace varudo
