// The device check: the listing tool and its batch written out, the batch started, the listing
// awaited, read and shown, and the three files deleted again.
#include "devices/device_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>

#include "devices/batch_runner.h"
#include "devices/device_report.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_replace.h"
#include "platform/gbk.h"

namespace varudo {

bool make_private_folder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

QString device_check_folder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
    const QString program = cache + QStringLiteral("/varudo");
    const QString folder = program + QStringLiteral("/devcheck");
    if (!make_private_folder(program) || !make_private_folder(folder)) return QString();
    return folder + QLatin1Char('/');
}

QByteArray device_check_batch() {
    return to_gbk(
        QStringLiteral("devcon.exe findall =printer >>kelmordev.dat\r\n"
                       "echo.*=* >>kelmordev.dat\r\n"
                       "devcon.exe findall =image >>kelmordev.dat\r\n"
                       "echo.*=* >>kelmordev.dat\r\n"
                       "devcon.exe findall =unknown >>kelmordev.dat"));
}

QByteArray device_tool_bytes() {
    QFile tool(QStringLiteral(":/devcon.exe"));
    return tool.open(QIODevice::ReadOnly) ? tool.readAll() : QByteArray();
}

bool write_check_file(const QString& path, const QByteArray& bytes, int mode) {
    return replace_file(path, bytes, {.sync = false, .mode = mode});
}

DeviceCheckOutcome check_devices(const QString& folder, Clock& clock, Dialogs& dialogs) {
    const QString batch = folder + QLatin1String(kDeviceBatchName);
    const QString listing = folder + QLatin1String(kDeviceListingName);
    const QString tool = folder + QLatin1String(kDeviceToolName);

    // The batch and the tool are written and the batch started; when any of this fails, it
    // shows only as a listing that never comes.
    if (!folder.isEmpty()) {
        write_check_file(batch, device_check_batch(), 0600);
        write_check_file(tool, device_tool_bytes(), 0700);
        start_batch(tool, folder, QLatin1String(kDeviceBatchName));
    }

    // Pending events run first; then the finished listing is awaited, ten seconds at most.
    clock.process_events();
    for (int tries = 0; tries < 10; ++tries) {
        if (!folder.isEmpty() && batch_output_ready(listing)) break;
        clock.wait(1000);
    }

    // The listing is read, or the user told that there is none (a virus scanner may have
    // stopped the tool); the report follows in both cases, an empty one without a listing.
    DeviceCheckOutcome outcome;
    QFile file(listing);
    if (!folder.isEmpty() && file.open(QIODevice::ReadOnly)) {
        outcome.listing_read = true;
        outcome.lists = parse_device_listing(file.readAll());
        file.close();
    } else {
        dialogs.message(QStringLiteral("获取驱动信息错误,请检查是否被杀毒软件拦截"), Buttons::ok, Icon::error);
    }
    dialogs.message(device_report_text(outcome.lists), Buttons::ok, Icon::information);

    // The three files go again only once the report has been read.
    if (!folder.isEmpty()) {
        QFile::remove(listing);
        QFile::remove(batch);
        QFile::remove(tool);
    }
    return outcome;
}

}  // namespace varudo
