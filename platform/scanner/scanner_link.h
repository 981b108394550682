#pragma once
// The messages between the window's scanner and the scanner helper process, over a local
// stream socket. Each message is a fixed header and `size` bytes of payload; a page's payload
// is the BMP file itself, so that its bytes cross the socket once and are read straight into
// the buffer the page is handed over in.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varudo::link {

enum Kind : std::uint32_t {
    // window -> helper
    list_devices = 1,  // no payload; answered with `devices`
    query_resolution,  // Resolution query; answered with `resolution`
    acquire,           // AcquireRequest, with the job id
    cancel,            // the job id; answered with `cancelled`
    // helper -> window
    devices,     // DeviceEntry list
    resolution,  // the value in `width`
    page,        // BMP bytes, size in `width` and `height`
    failed,      // the reason, UTF-8
    progress,    // the device delivered data for the job
    cancelled,   // the job id: the helper has let go of that job and is free for the next
};

struct Header {
    std::uint32_t kind = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t reserved = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
};
static_assert(sizeof(Header) == 32);

// Payloads larger than this are refused as a broken stream (a page of 2 GB is larger than any
// picture the program takes).
constexpr std::uint64_t kMaxPayload = std::uint64_t(1) << 31;

struct DeviceEntry {
    std::string sane_name;
    QString label;
};

struct ResolutionQuery {
    std::string device;
    int dpi = 0;
};

struct AcquireRequest {
    std::string device;
    int pixel_type = 0;
    int x_dpi = 0;
    int y_dpi = 0;
    std::vector<std::pair<std::string, std::string>> extra_options;
};

QByteArray encode(const std::vector<DeviceEntry>& devices);
bool decode(const QByteArray& bytes, std::vector<DeviceEntry>* out);
QByteArray encode(const ResolutionQuery& query);
bool decode(const QByteArray& bytes, ResolutionQuery* out);
QByteArray encode(const AcquireRequest& request);
bool decode(const QByteArray& bytes, AcquireRequest* out);

// Writes the whole message, waiting while the socket is full; false when the other side has
// gone. Never raises SIGPIPE.
bool send_message(int fd, Kind kind, std::uint64_t id, const QByteArray& payload = {}, int width = 0, int height = 0);
// The header of a message alone, and bytes of its payload, for a payload written out piece
// by piece.
bool send_header(int fd, Kind kind, std::uint64_t id, std::uint64_t size, int width = 0, int height = 0);
bool send_bytes(int fd, const char* data, std::size_t n);
// Reads exactly `n` bytes, waiting for them; false at the end of the stream or on an error.
bool read_exact(int fd, void* data, std::size_t n);

}  // namespace varudo::link
