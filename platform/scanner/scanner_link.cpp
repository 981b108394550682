/*
 * Turns scanner requests and replies into bytes and moves them over a connected stream socket.
 * Each encode writes its fields through QDataStream in an order the matching decode repeats, so
 * the two must change together. Sending ends in send_all and receiving in read_exact, which both
 * loop until the full length has moved. No state or lock is kept here, so callers must not let two
 * messages overlap on one socket.
 */
#include "scanner_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDataStream>
#include <QIODevice>
#include <cerrno>

namespace varudo::link {

namespace {

// Names travel as counted raw bytes rather than as QString, so one that is not valid UTF-8 arrives
// unchanged.
QByteArray bytes_of(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string string_of(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // With MSG_NOSIGNAL a closed peer shows up as an error return instead of a signal that
        // would end the process.
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A send may take only part: of 100 bytes with 60 taken, the next round starts at byte 60
        // with 40 left.
        data += sent;
        n -= std::size_t(sent);
    }
    return true;
}

}  // namespace

QByteArray encode(const std::vector<DeviceEntry>& devices) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(devices.size());
    for (const DeviceEntry& d : devices) s << bytes_of(d.sane_name) << d.label;
    return out;
}

bool decode(const QByteArray& bytes, std::vector<DeviceEntry>* out) {
    QDataStream s(bytes);
    quint32 n = 0;
    s >> n;
    out->clear();
    // The status test ends the loop once the data runs out, whatever count was announced. With n =
    // 5 and two entries present, the third read fails, an empty entry is appended and the result
    // is false, so `out` counts only on true.
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        QByteArray name;
        DeviceEntry d;
        s >> name >> d.label;
        d.sane_name = string_of(name);
        out->push_back(std::move(d));
    }
    return s.status() == QDataStream::Ok;
}

QByteArray encode(const ResolutionQuery& query) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << bytes_of(query.device) << qint32(query.dpi);
    return out;
}

bool decode(const QByteArray& bytes, ResolutionQuery* out) {
    QDataStream s(bytes);
    QByteArray device;
    qint32 dpi = 0;
    s >> device >> dpi;
    out->device = string_of(device);
    out->dpi = dpi;
    return s.status() == QDataStream::Ok;
}

QByteArray encode(const AcquireRequest& r) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << bytes_of(r.device) << qint32(r.pixel_type) << qint32(r.x_dpi) << qint32(r.y_dpi)
      << quint32(r.extra_options.size());
    for (const auto& [name, value] : r.extra_options) s << bytes_of(name) << bytes_of(value);
    return out;
}

bool decode(const QByteArray& bytes, AcquireRequest* out) {
    QDataStream s(bytes);
    QByteArray device;
    qint32 pixel_type = 0, x = 0, y = 0;
    quint32 n = 0;
    s >> device >> pixel_type >> x >> y >> n;
    out->device = string_of(device);
    out->pixel_type = pixel_type;
    out->x_dpi = x;
    out->y_dpi = y;
    out->extra_options.clear();
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        QByteArray name, value;
        s >> name >> value;
        out->extra_options.emplace_back(string_of(name), string_of(value));
    }
    return s.status() == QDataStream::Ok;
}

bool send_header(int fd, Kind kind, std::uint64_t id, std::uint64_t size, int width, int height) {
    Header h;
    h.kind = kind;
    h.width = width;
    h.height = height;
    h.id = id;
    h.size = size;
    // The struct goes out as its 32 bytes in memory, so both ends must share layout and byte
    // order.
    return send_all(fd, reinterpret_cast<const char*>(&h), sizeof h);
}

bool send_bytes(int fd, const char* data, std::size_t n) { return send_all(fd, data, n); }

bool send_message(int fd, Kind kind, std::uint64_t id, const QByteArray& payload, int width, int height) {
    return send_header(fd, kind, id, std::uint64_t(payload.size()), width, height) &&
           send_all(fd, payload.constData(), std::size_t(payload.size()));
}

bool read_exact(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        // Zero means the stream ended, even partway through; `data` may then be partly filled.
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

}  // namespace varudo::link
