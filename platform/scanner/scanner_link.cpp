#include "scanner_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cerrno>

#include "platform/bmp.h"
#include "platform/large_pages.h"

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

void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

QByteArray encode(const SharedPage& page) {
    return QByteArray(reinterpret_cast<const char*>(&page), qsizetype(sizeof page));
}

bool decode(const QByteArray& bytes, SharedPage* out) {
    if (std::size_t(bytes.size()) != sizeof *out) return false;
    std::memcpy(out, bytes.constData(), sizeof *out);
    return true;
}

namespace {
// A payload's memory is taken in steps that double from this, as its bytes arrive.
constexpr std::uint64_t kFirstPiece = std::uint64_t(1) << 20;
}  // namespace

bool FrameReader::sends(From from, std::uint32_t kind) {
    return from == From::helper ? kind >= devices && kind <= cancelled : kind >= list_devices && kind <= cancel;
}

std::uint64_t FrameReader::max_payload(From from, std::uint32_t kind) {
    if (!sends(from, kind)) return 0;
    switch (kind) {
    case query_resolution:
    case acquire: return kMaxRequest;
    case devices: return kMaxDeviceList;
    case page: return sizeof(SharedPage);
    // A reason is kept only in part; the rest may be as long as the largest page file.
    case failed: return std::uint64_t(kMaxPictureFileBytes);
    default: return 0;
    }
}

std::pair<char*, std::size_t> FrameReader::space() {
    if (ready_ || broken_) return {nullptr, 0};
    if (!in_payload_) return {reinterpret_cast<char*>(&header_) + header_got_, sizeof header_ - header_got_};
    if (payload_got_ < keep_) {
        if (payload_got_ == std::uint64_t(payload_.size())) {
            const std::uint64_t next = std::min<std::uint64_t>(
                keep_, std::max<std::uint64_t>(kFirstPiece, 2 * std::uint64_t(payload_.size())));
            payload_.resize(qsizetype(next));
            prefer_large_pages(payload_.data(), std::size_t(next));
        }
        return {payload_.data() + payload_got_, std::size_t(std::uint64_t(payload_.size()) - payload_got_)};
    }
    return {drop_, std::size_t(std::min<std::uint64_t>(header_.size - payload_got_, sizeof drop_))};
}

bool FrameReader::commit(std::size_t n, std::vector<Descriptor> descriptors) {
    if (ready_ || broken_) return !broken_;
    if (!descriptors.empty()) {
        // A descriptor comes with the first byte of a header, one to a message.
        if (descriptors.size() > 1 || in_payload_ || header_got_ != 0 || memory_.get() >= 0) {
            broken_ = true;
            return false;
        }
        memory_ = std::move(descriptors.front());
    }
    if (!in_payload_) {
        header_got_ += n;
        if (header_got_ == sizeof header_) header_complete();
        return !broken_;
    }
    payload_got_ += n;
    if (payload_got_ == header_.size) {
        in_payload_ = false;
        ready_ = true;
    }
    return true;
}

void FrameReader::header_complete() {
    header_got_ = 0;
    if (!sends(from_, header_.kind) || header_.size > max_payload(from_, header_.kind) ||
        (header_.kind == page) != (memory_.get() >= 0)) {
        broken_ = true;
        memory_.reset();
        return;
    }
    keep_ = header_.kind == failed ? std::min(header_.size, kKeptReason) : header_.size;
    payload_ = QByteArray();
    payload_got_ = 0;
    in_payload_ = header_.size > 0;
    ready_ = !in_payload_;
}

Message FrameReader::take() {
    Message m{header_, std::exchange(payload_, QByteArray()), std::move(memory_)};
    ready_ = false;
    return m;
}

void FrameReader::reset() {
    header_got_ = 0;
    in_payload_ = false;
    payload_ = QByteArray();
    memory_.reset();
    payload_got_ = keep_ = 0;
    ready_ = broken_ = false;
}

Received receive(int fd, FrameReader& reader) {
    const auto [into, room] = reader.space();
    iovec io{into, room};
    // Room for a few descriptors, so that more than the one allowed are seen (and closed)
    // rather than cut off unseen.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    for (;;) {
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::nothing_yet;
        std::vector<Descriptor> descriptors;
        bool strange = (m.msg_flags & MSG_CTRUNC) != 0;
        if (got >= 0) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
                    strange = true;
                    continue;
                }
                const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < n; ++i) {
                    int d;
                    std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof d);
                    descriptors.emplace_back(d);
                }
            }
        }
        if (got <= 0) return got < 0 || descriptors.empty() ? Received::ended : Received::broken;
        if (strange) return Received::broken;
        return reader.commit(std::size_t(got), std::move(descriptors)) ? Received::bytes : Received::broken;
    }
}

long long send_with_descriptor(int fd, const char* data, std::size_t n, int descriptor) {
    iovec io{const_cast<char*>(data), n};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
    ssize_t sent;
    do {
        sent = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

bool send_page(int fd, std::uint64_t id, int width, int height, const SharedPage& page, int memory) {
    Header h;
    h.kind = link::page;
    h.width = width;
    h.height = height;
    h.id = id;
    h.size = sizeof page;
    char bytes[sizeof h + sizeof page];
    std::memcpy(bytes, &h, sizeof h);
    std::memcpy(bytes + sizeof h, &page, sizeof page);
    const long long sent = send_with_descriptor(fd, bytes, sizeof bytes, memory);
    // The descriptor went with the first byte; whatever is left goes as plain bytes.
    return sent > 0 && send_all(fd, bytes + sent, sizeof bytes - std::size_t(sent));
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
