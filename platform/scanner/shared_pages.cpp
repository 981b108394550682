#include "shared_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/background_thread.h"
#include "platform/bmp.h"

namespace varudo {

namespace {

constexpr std::size_t kSystemPage = 4096;
// The most a page's rows can take: the largest picture the window draws, each row padded as
// much as shared_rows_fit lets it be.
constexpr std::uint64_t kLargestRows = std::uint64_t(kMaxPictureBytes) + std::uint64_t(kMaxPictureSide) * 64;

std::size_t whole_system_pages(std::uint64_t bytes) {
    return std::size_t((bytes + kSystemPage - 1) / kSystemPage * kSystemPage);
}
// Buffers nobody holds are kept for the next pages, up to this many; beyond this many buffers
// in all, the oldest the window holds are left to the window, which lets them go itself.
constexpr std::size_t kSpare = 2;
constexpr std::size_t kMost = 8;

std::atomic_ref<std::uint32_t> window_holds(unsigned char* map) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(map));
}

int bytes_per_pixel(std::uint32_t format) {
    switch (format) {
    case SharedPage::rgb888: return 3;
    case SharedPage::grey8: return 1;
    case SharedPage::rgb32: return 4;
    default: return 0;
    }
}

QImage::Format picture_format(std::uint32_t format) {
    switch (format) {
    case SharedPage::rgb888: return QImage::Format_RGB888;
    case SharedPage::grey8: return QImage::Format_Grayscale8;
    default: return QImage::Format_RGB32;
    }
}

struct WindowMapping {
    unsigned char* map = nullptr;
    std::size_t size = 0;
    dev_t device = 0;  // which memory it maps
    ino_t inode = 0;
    std::chrono::steady_clock::time_point idle_since;
};

// The window's mappings of the helper's memory. A page let go of leaves its mapping here for
// a while: the helper writes its next pages into the same memory, and a mapping kept spares
// the window mapping it again and then faulting in every part of it as it is read. Mappings
// are torn down (which takes milliseconds: page tables, the other cores told) on a background
// thread of their own: beyond a few idle ones, and after a while without use, so that memory
// the helper has let go of goes back to the system.
class WindowMappings {
public:
    static WindowMappings& get() {
        static WindowMappings* mappings = new WindowMappings;  // lives as long as the process
        return *mappings;
    }

    // An idle mapping of that memory of at least `size` bytes, taken out of the idle ones;
    // null when there is none.
    WindowMapping* reuse(dev_t device, ino_t inode, std::size_t size) {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            WindowMapping* m = *it;
            if (m->device != device || m->inode != inode || m->size < size) continue;
            idle_.erase(it);
            return m;
        }
        return nullptr;
    }

    // The page in `m` has been let go of.
    void idle(WindowMapping* m) {
        if (!threaded_) {
            unmap(m);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            m->idle_since = std::chrono::steady_clock::now();
            idle_.push_back(m);
        }
        wake_.notify_one();
    }

private:
    static constexpr std::size_t kKeptIdle = 4;
    static constexpr std::chrono::seconds kKeptFor{30};

    WindowMappings() {
        try {
            std::thread([this] { run(); }).detach();
        } catch (...) {
            threaded_ = false;
        }
    }
    static void unmap(WindowMapping* m) {
        ::munmap(m->map, m->size);
        delete m;
    }
    void run() {
        make_this_a_background_thread();
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (!idle_.empty() && (idle_.size() > kKeptIdle || now - idle_.front()->idle_since >= kKeptFor)) {
                WindowMapping* m = idle_.front();
                idle_.pop_front();
                lock.unlock();
                unmap(m);
                lock.lock();
                continue;
            }
            if (idle_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, idle_.front()->idle_since + kKeptFor);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WindowMapping*> idle_;  // the oldest first
    bool threaded_ = true;
};

void let_go(void* info) {
    auto* m = static_cast<WindowMapping*>(info);
    // The helper may write the next page here from now on.
    window_holds(m->map).store(0, std::memory_order_release);
    WindowMappings::get().idle(m);
}

}  // namespace

std::uint32_t shared_format_of(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB888: return SharedPage::rgb888;
    case QImage::Format_Grayscale8: return SharedPage::grey8;
    case QImage::Format_RGB32: return SharedPage::rgb32;
    default: return 0;
    }
}

bool shared_rows_fit(int width, int height, std::uint64_t bytes_per_line, std::uint32_t format) {
    const std::uint64_t row = std::uint64_t(bytes_per_pixel(format)) * std::uint64_t(std::max(width, 0));
    // Rows may be padded, as devices pad them, but never beyond what the largest rows a page
    // may take allow for (kLargestRows).
    return row > 0 && picture_size_taken(width, height) && bytes_per_line >= row &&
           bytes_per_line <= 4 * std::uint64_t(width) + 64;
}

struct SharedPageBuffers::Buffer {
    int fd = -1;
    unsigned char* map = nullptr;
    std::size_t size = 0;
    bool held_here = false;

    ~Buffer() {
        if (map) ::munmap(map, size);
        if (fd >= 0) ::close(fd);
    }
    unsigned char* rows() const { return map + kShareHeader; }
    std::size_t room() const { return size - kShareHeader; }
    bool unused() const { return !held_here && window_holds(map).load(std::memory_order_acquire) == 0; }
};

SharedPageBuffers::SharedPageBuffers() = default;
SharedPageBuffers::~SharedPageBuffers() = default;

SharedPageBuffers::Buffer* SharedPageBuffers::find(const unsigned char* data) const {
    for (const auto& b : buffers_)
        if (b->rows() == data) return b.get();
    return nullptr;
}

unsigned char* SharedPageBuffers::take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    Buffer* chosen = nullptr;
    for (const auto& b : buffers_) {
        if (b->unused() && b->room() >= bytes && (!chosen || b->room() < chosen->room())) chosen = b.get();
    }
    if (!chosen) {
        if (bytes > kLargestRows) return nullptr;
        auto b = std::make_unique<Buffer>();
        b->size = kShareHeader + whole_system_pages(bytes);
        b->fd = ::memfd_create("varudo-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (b->fd < 0 || ::ftruncate(b->fd, off_t(b->size)) != 0 ||
            ::fcntl(b->fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            return nullptr;
        void* map = ::mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
        if (map == MAP_FAILED) return nullptr;
        b->map = static_cast<unsigned char*>(map);
        chosen = b.get();
        buffers_.push_back(std::move(b));
    }
    chosen->held_here = true;
    // The spare buffers beyond the few kept, the oldest first; then, beyond the most there may
    // be, the oldest that only the window still holds.
    std::size_t spare = 0;
    for (const auto& b : buffers_) spare += b->unused() ? 1 : 0;
    for (auto it = buffers_.begin(); it != buffers_.end() && spare > kSpare;) {
        if ((*it)->unused()) {
            it = buffers_.erase(it);
            --spare;
        } else {
            ++it;
        }
    }
    for (auto it = buffers_.begin(); it != buffers_.end() && buffers_.size() > kMost;) {
        it = (*it)->held_here ? it + 1 : buffers_.erase(it);
    }
    return chosen->rows();
}

void SharedPageBuffers::release(const unsigned char* data) {
    std::lock_guard lock(mutex_);
    if (Buffer* b = find(data)) b->held_here = false;
}

bool SharedPageBuffers::hand_over(const unsigned char* data, int* fd, std::uint64_t* offset) {
    std::lock_guard lock(mutex_);
    Buffer* b = find(data);
    if (!b) return false;
    window_holds(b->map).store(1, std::memory_order_release);
    *fd = b->fd;
    *offset = kShareHeader;
    return true;
}

void SharedPageBuffers::drop_unused() {
    std::lock_guard lock(mutex_);
    std::erase_if(buffers_, [](const std::unique_ptr<Buffer>& b) { return b->unused(); });
}

std::size_t SharedPageBuffers::count() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

QImage map_shared_page(int fd, const SharedPage& page, int width, int height, QString* why) {
    const auto refuse = [why](const char* reason) {
        *why = QString::fromLatin1(reason);
        return QImage();
    };
    if (!shared_rows_fit(width, height, page.bytes_per_line, page.format)) return refuse("rows that are no page");
    if (page.offset < kShareHeader || page.offset % 4 != 0 || page.offset > (std::uint64_t(1) << 40))
        return refuse("rows outside the memory");
    // Memory whose size could still shrink could be taken away while the window shows it.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return refuse("memory that is not sealed");
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse("memory that cannot be read");
    const std::uint64_t bpp = std::uint64_t(bytes_per_pixel(page.format));
    const std::uint64_t end =
        page.offset + page.bytes_per_line * std::uint64_t(height - 1) + bpp * std::uint64_t(width);
    if (st.st_size < 0 || end > std::uint64_t(st.st_size)) return refuse("rows beyond the memory");
    // The whole memory, so that the next page in it finds it mapped, unless it is larger than
    // any page can be; then only the rows.
    const std::uint64_t memory = std::uint64_t(st.st_size);
    const std::size_t size = whole_system_pages(memory <= kShareHeader + kLargestRows ? memory : end);
    WindowMapping* mapping = WindowMappings::get().reuse(st.st_dev, st.st_ino, size);
    if (!mapping) {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return refuse("memory that cannot be mapped");
        // Only the first system page, which says whether the window holds the page, is written.
        if (::mprotect(map, kSystemPage, PROT_READ | PROT_WRITE) != 0) {
            ::munmap(map, size);
            return refuse("memory that cannot be mapped");
        }
        mapping = new WindowMapping{static_cast<unsigned char*>(map), size, st.st_dev, st.st_ino, {}};
    }
    // Read-only: whoever draws on the page draws on a copy.
    const QImage picture(static_cast<const uchar*>(mapping->map + page.offset), width, height,
                         qsizetype(page.bytes_per_line), picture_format(page.format), let_go, mapping);
    if (picture.isNull()) {
        let_go(mapping);
        return refuse("no memory for the page");
    }
    return picture;
}

}  // namespace varudo
