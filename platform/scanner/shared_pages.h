#pragma once
// Pages handed from the scanner helper to the window in memory that both processes map: the
// driver writes a page's rows once, into that memory, and the window shows them where they lie,
// with no copy on either side and nothing of the page crossing the socket.
//
// A buffer is a sealed memory file: its first kShareHeader bytes say whether the window still
// holds the page in it, and the rows follow. The helper keeps its buffers and writes the next
// page into one the window has let go of, so that the memory is already there when the device
// sends; the window maps each page it is given and lets it go when its last copy goes. The
// size of the memory cannot shrink once sealed, so the helper cannot take pages away from under
// the window.
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace varudo {

// What the window is told of a page beside its memory's descriptor.
struct SharedPage {
    enum Format : std::uint32_t { rgb888 = 1, grey8 = 2, rgb32 = 3 };
    std::uint32_t format = 0;
    std::uint32_t reserved = 0;
    std::uint64_t bytes_per_line = 0;
    std::uint64_t offset = 0;  // of the first row, from the start of the memory
};
static_assert(sizeof(SharedPage) == 24);

constexpr std::size_t kShareHeader = 4096;

// The format a page of that picture format travels in, or 0 for one that does not travel.
std::uint32_t shared_format_of(QImage::Format format);
// Rows of that shape make a page the window takes: a size it draws, and rows that hold their
// pixels and are no longer than four bytes a pixel and 64 bytes more.
bool shared_rows_fit(int width, int height, std::uint64_t bytes_per_line, std::uint32_t format);

// The helper's buffers.
class SharedPageBuffers {
public:
    SharedPageBuffers();
    ~SharedPageBuffers();
    SharedPageBuffers(const SharedPageBuffers&) = delete;
    SharedPageBuffers& operator=(const SharedPageBuffers&) = delete;

    // Memory for `bytes` of rows, held by this side until release: a buffer that neither the
    // window nor this side holds, else a new one; null when none can be made. Any thread.
    unsigned char* take(std::size_t bytes);
    // This side no longer holds the buffer whose rows start at `data`. Any thread.
    void release(const unsigned char* data);
    // The buffer whose rows start at `data` (from take), handed to the window: its descriptor
    // (owned by the buffers) and where the rows begin; from now on the window holds it until it
    // lets it go. False when `data` is no buffer's.
    bool hand_over(const unsigned char* data, int* fd, std::uint64_t* offset);
    // Buffers nobody holds are closed, so that their memory goes back to the system.
    void drop_unused();
    // Buffers there are, held or not.
    std::size_t count() const;

private:
    struct Buffer;
    Buffer* find(const unsigned char* data) const;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

// The window's side: the page in the memory of `fd` as a read-only picture that lets the
// memory go with its last copy, or a null picture (with `why` said) when the descriptor is not
// sealed memory or does not hold such a page. `fd` stays the caller's.
QImage map_shared_page(int fd, const SharedPage& page, int width, int height, QString* why);

}  // namespace varudo
