#include "own_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace varudo {

bool folder_takes_files(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    if (folder.isEmpty() || ::access(name.constData(), W_OK | X_OK) != 0) return false;
    const QByteArray probe = name + "/.varudo-probe-" + QByteArray::number(qint64(::getpid())) + "-" +
                             QByteArray::number(QRandomGenerator::global()->generate(), 16);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString user_data_folder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = QDir::isAbsolutePath(data) ? data : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/varudo"));
}

QString own_files_folder(const QString& program_folder, const std::function<bool(const QString&)>& takes_files) {
    if (takes_files(program_folder)) return program_folder;
    const QString data = user_data_folder();
    if (!QDir().mkpath(data)) return program_folder;
    return data;
}

}  // namespace varudo
