#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <new>

namespace varudo {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads to the end, at most `limit` bytes; the file's stated size only sizes the first buffer,
// since some files (those of /proc, one that grows meanwhile) have more or less than it says.
FileRead read_to_end(int fd, qint64 stated, qint64 limit, QByteArray* bytes) {
    QByteArray data;
    qint64 got = 0;
    qint64 capacity = std::clamp<qint64>(stated, 0, limit) + 1;
    data.resize(qsizetype(capacity));
    for (;;) {
        if (got == data.size()) {
            if (got > limit) return FileRead::too_large;
            data.resize(qsizetype(std::min<qint64>(std::max<qint64>(got * 2, 1 << 16), limit + 1)));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileRead::failed;
        if (n == 0) break;
        got += n;
    }
    if (got > limit) return FileRead::too_large;
    data.resize(qsizetype(got));
    *bytes = std::move(data);
    return FileRead::ok;
}

}  // namespace

FileRead read_regular_file(const QString& path, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    // A device or a pipe is not even opened (opening some devices does something by itself)...
    struct stat named {};
    if (::stat(name.constData(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::failed;
    }
    if (!S_ISREG(named.st_mode)) return FileRead::not_regular;
    // ...and what is opened is checked again, without waiting: a named pipe put in its place
    // meanwhile would otherwise hold the open until some writer came.
    const Fd file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::failed;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return FileRead::failed;
    if (!S_ISREG(info.st_mode)) return FileRead::not_regular;
    if (info.st_size > limit) return FileRead::too_large;
    // A regular file never blocks; the flag goes so that reads behave as everywhere else.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    try {
        return read_to_end(file.fd, qint64(info.st_size), limit, bytes);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return FileRead::failed;
    }
}

}  // namespace varudo
