#pragma once
// The messages between the window's scanner and the scanner helper process, over a local
// stream socket. Each message is a fixed header and `size` bytes of payload. A page does not
// cross the socket: its message says where its rows lie in memory both sides map, and the
// descriptor of that memory comes with the message's first byte.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner/shared_pages.h"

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
    page,        // SharedPage, its memory's descriptor beside it; size in `width` and `height`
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

// Requests of the window are small: larger ones are not the window speaking.
constexpr std::uint64_t kMaxRequest = std::uint64_t(1) << 20;
// A device list of even many network scanners is far smaller.
constexpr std::uint64_t kMaxDeviceList = std::uint64_t(4) << 20;
// Of a failure reason this much is kept; the rest is read and dropped. A reason is a few words.
constexpr std::uint64_t kKeptReason = 4096;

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

// A descriptor that closes with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

// One message as it arrived; a page with the descriptor of its memory.
struct Message {
    Header header;
    QByteArray payload;
    Descriptor memory;
};

// Cuts the stream of one side into messages, whatever pieces it arrives in, checking each
// header where it enters: a kind the other side does not send, or a payload larger than its
// kind can be, breaks the stream. A payload's memory is taken as its bytes arrive, so a
// header that announces much and sends little costs little.
class FrameReader {
public:
    // Whose messages are read: the helper's (by the window) or the window's (by the helper).
    enum class From { helper, window };
    explicit FrameReader(From from) : from_(from) {}

    // Where the next bytes of the stream go, and how many at most: never more than the
    // message under way still needs. Not to be called once the stream is broken.
    std::pair<char*, std::size_t> space();
    // `n` bytes have been put into the space, with the descriptors that came with them (taken
    // over). False once the stream is broken; then nothing more is taken from it. Only a page
    // brings a descriptor, exactly one, with its header.
    bool commit(std::size_t n, std::vector<Descriptor> descriptors = {});
    bool broken() const { return broken_; }
    // A whole message is there.
    bool ready() const { return ready_; }
    // Part of a payload has come and the rest is still to come.
    bool in_payload() const { return in_payload_; }
    // Takes it; the reader goes on with the next one.
    Message take();
    // Forgets the message under way, for a stream that starts anew.
    void reset();

    // The largest payload a message of `kind` from that side may have; 0 for a kind that side
    // does not send (and for kinds without payload).
    static std::uint64_t max_payload(From from, std::uint32_t kind);
    static bool sends(From from, std::uint32_t kind);

private:
    void header_complete();

    From from_;
    Header header_{};
    std::size_t header_got_ = 0;
    bool in_payload_ = false;
    QByteArray payload_;             // what is kept, grown as the bytes arrive
    Descriptor memory_;              // that came with the message under way
    std::uint64_t payload_got_ = 0;  // bytes of the payload read, dropped ones included
    std::uint64_t keep_ = 0;         // of which the first `keep_` are kept
    char drop_[4096];
    bool ready_ = false;
    bool broken_ = false;
};

// What one read of a socket into a reader came to.
enum class Received { bytes, nothing_yet, ended, broken };
// Reads what `fd` holds into the reader's space, with the descriptors that come along, without
// waiting: `ended` when the other side has gone, `broken` when what came is not that side
// speaking.
Received receive(int fd, FrameReader& reader);

QByteArray encode(const std::vector<DeviceEntry>& devices);
bool decode(const QByteArray& bytes, std::vector<DeviceEntry>* out);
QByteArray encode(const ResolutionQuery& query);
bool decode(const QByteArray& bytes, ResolutionQuery* out);
QByteArray encode(const AcquireRequest& request);
bool decode(const QByteArray& bytes, AcquireRequest* out);

// Writes the whole message, waiting while the socket is full; false when the other side has
// gone. Never raises SIGPIPE.
bool send_message(int fd, Kind kind, std::uint64_t id, const QByteArray& payload = {}, int width = 0, int height = 0);
// Sends at most `n` bytes of `data` with `descriptor` beside the first; the bytes sent, or -1.
long long send_with_descriptor(int fd, const char* data, std::size_t n, int descriptor);
// A page: where its rows lie in the memory of `memory`, whose descriptor goes along.
bool send_page(int fd, std::uint64_t id, int width, int height, const SharedPage& page, int memory);
QByteArray encode(const SharedPage& page);
bool decode(const QByteArray& bytes, SharedPage* out);
// The header of a message alone, and bytes of its payload, for a payload written out piece
// by piece.
bool send_header(int fd, Kind kind, std::uint64_t id, std::uint64_t size, int width = 0, int height = 0);
bool send_bytes(int fd, const char* data, std::size_t n);
// Reads exactly `n` bytes, waiting for them; false at the end of the stream or on an error.
bool read_exact(int fd, void* data, std::size_t n);

}  // namespace varudo::link
