// The device check: the listing tool and its batch written out, the batch started, the listing
// awaited, read and shown, and the three files deleted again.
#include "devices/device_check.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/main_window.h"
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
    return to_gbk(QStringLiteral("devcon.exe findall =printer >>kelmordev.dat\r\n"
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

void MainWindow::on_detect_item() { run_device_check(); }

void MainWindow::run_device_check() {
    // Window events run inside the waits below; the platform belongs to the program's state,
    // which outlives this window.
    const Platform& p = state.platform;
    const QString folder = device_check_folder();
    const QString batch = folder + QLatin1String(kDeviceBatchName);
    const QString listing = folder + QLatin1String(kDeviceListingName);
    const QString tool = folder + QLatin1String(kDeviceToolName);

    // 1-2. Write the batch and the tool, start the batch; failures show only as a missing listing.
    if (!folder.isEmpty()) {
        write_check_file(batch, device_check_batch(), 0600);
        write_check_file(tool, device_tool_bytes(), 0700);
        start_batch(tool, folder, QLatin1String(kDeviceBatchName));
    }

    // 3-4. Let pending events run, then wait for the finished listing, ten seconds at most.
    p.clock->process_events();
    for (int tries = 0; tries < 10; ++tries) {
        if (!folder.isEmpty() && batch_output_ready(listing)) break;
        p.clock->wait(1000);
    }

    // 5-8. Read the listing, or tell that there is none; the report follows in both cases.
    DeviceLists lists;
    QFile file(listing);
    if (!folder.isEmpty() && file.open(QIODevice::ReadOnly)) {
        lists = parse_device_listing(file.readAll());
        file.close();
    } else {
        p.dialogs->message(QStringLiteral("获取驱动信息错误,请检查是否被杀毒软件拦截"), Buttons::ok, Icon::error);
    }

    // 9. The report.
    p.dialogs->message(device_report_text(lists), Buttons::ok, Icon::information);

    // 10. Remove the three files.
    if (!folder.isEmpty()) {
        QFile::remove(listing);
        QFile::remove(batch);
        QFile::remove(tool);
    }
}

}  // namespace varudo
