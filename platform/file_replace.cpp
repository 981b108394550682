#include "file_replace.h"

#include "parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varudo {

bool replace_file(const QString& path, const QByteArray& bytes, ReplaceOptions options) {
    QString target = path;
    const QFileInfo info(path);
    if (options.follow_link && info.isSymLink() && info.exists()) target = info.canonicalFilePath();
    const QByteArray name = QFile::encodeName(target);

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = name + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    struct stat old {};
    if (options.mode >= 0) {
        ok = ::fchmod(fd, mode_t(options.mode)) == 0;
    } else if ((options.follow_link ? ::stat : ::lstat)(name.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && options.sync) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.constData(), name.constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    return ok;
}

namespace {

bool write_all(int fd, const char* p, qint64 left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// The file at `path` opened for writing where it lies, or -1 when it is anything but a regular
// file of one name (or cannot be opened): neither a link nor a named pipe is opened through.
int open_in_place(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; the flag goes so that writes behave as everywhere else.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// What cannot be written in place gets a new file of its own under the path.
constexpr ReplaceOptions kFreshFile{.sync = false, .mode = -1, .follow_link = false};

}  // namespace

bool overwrite_file(const QString& path, const std::function<QByteArray()>& next) {
    const int fd = open_in_place(path);
    if (fd < 0) {
        QByteArray whole;
        for (QByteArray part = next(); !part.isEmpty(); part = next()) whole += part;
        return replace_file(path, whole, kFreshFile);
    }
    bool ok = true;
    qint64 length = 0;
    while (ok) {
        const QByteArray part = next();
        if (part.isEmpty()) break;
        ok = write_all(fd, part.constData(), part.size());
        length += part.size();
    }
    if (ok) ok = ::ftruncate(fd, off_t(length)) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool overwrite_file(const QString& path, const QByteArray& bytes) {
    // Hands the bytes out once, then an empty part to end the loop; empty bytes end it at once and
    // give a file of length 0.
    bool given = false;
    return overwrite_file(path, [&] {
        if (given) return QByteArray();
        given = true;
        return bytes;
    });
}

bool overwrite_file_in_parts(const QString& path, qint64 size, int parts,
                             const std::function<QByteArray(int part, qint64* offset)>& next) {
    parts = std::max(parts, 1);
    const int fd = open_in_place(path);
    if (fd < 0) {
        // Replaced whole instead, as overwrite_file does.
        QByteArray whole(qsizetype(size), '\0');
        for (int i = 0; i < parts; ++i) {
            qint64 at = 0;
            for (QByteArray run = next(i, &at); !run.isEmpty(); run = next(i, &at)) {
                if (at < 0 || at + run.size() > size) return false;
                std::memcpy(whole.data() + at, run.constData(), size_t(run.size()));
            }
        }
        return replace_file(path, whole, kFreshFile);
    }
    bool ok = ::ftruncate(fd, off_t(size)) == 0;
    if (ok) {
        // Each part writes its runs where they belong; the write fails when any part fails.
        ok = run_parts(parts, [&](int i) {
            qint64 at = 0;
            for (QByteArray run = next(i, &at); !run.isEmpty(); run = next(i, &at)) {
                const char* p = run.constData();
                qint64 left = run.size();
                while (left > 0) {
                    const ssize_t n = ::pwrite(fd, p, size_t(left), off_t(at));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return false;
                    p += n;
                    at += n;
                    left -= n;
                }
            }
            return true;
        });
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace varudo
