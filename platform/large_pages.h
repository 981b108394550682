#pragma once
// Large memory pages for page-sized buffers that are filled in one sweep: where the system
// gives them, they spare most of the page faults and of the address look-ups.
#include <sys/mman.h>
#include <cstddef>
#include <cstdint>

namespace varudo {

// Asks for large pages under the whole memory pages of `size` bytes from `data`, when they
// span more than one large page; a hint, which the system may not follow.
inline void prefer_large_pages(void* data, std::size_t size) {
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = (begin + size) & ~(kPage - 1);
    if (to > from + (std::uintptr_t(2) << 20)) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace varudo
