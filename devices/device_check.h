#pragma once
// The device check and its files: the working folder of the user's own, the batch file's bytes,
// the listing tool the program carries, and the check that writes them out, runs and reports.
#include <QByteArray>
#include <QString>

#include "devices/device_report.h"

namespace varudo {

inline constexpr char kDeviceBatchName[] = "kelmordev.bat";
inline constexpr char kDeviceListingName[] = "kelmordev.dat";
inline constexpr char kDeviceToolName[] = "devcon.exe";

// Makes `path` a folder that only this user can enter and change: created with mode 0700 when
// missing; an existing one must be a real folder (no symbolic link) of this user, and loses
// any access of others. False when that cannot be had.
bool make_private_folder(const QString& path);

// "<cache folder>/varudo/devcheck/" (the XDG cache folder), ending with a separator, with both
// of its own levels private; empty when it cannot be made so.
QString device_check_folder();

// The batch file, byte for byte: five GBK lines with CR LF between them.
QByteArray device_check_batch();

// The listing tool's bytes, from the program's resources.
QByteArray device_tool_bytes();

// Writes `bytes` to `path` under a passing name and renames it into place with `mode`, so
// that a tool still running from an earlier check is replaced, not overwritten.
bool write_check_file(const QString& path, const QByteArray& bytes, int mode);

class Clock;
class Dialogs;

// What one device check found: the device lists of the listing, when one could be read.
struct DeviceCheckOutcome {
    bool listing_read = false;
    DeviceLists lists;
};

// The whole device check in `folder` (the working folder from device_check_folder(), empty
// when none could be made): the tool and its batch written out and the batch started, the
// listing awaited through `clock` (window events run inside the waits), the report shown
// through `dialogs` (after a message when there is no listing), the files deleted again.
DeviceCheckOutcome check_devices(const QString& folder, Clock& clock, Dialogs& dialogs);

}  // namespace varudo
