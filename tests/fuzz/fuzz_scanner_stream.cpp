// Arbitrary bytes as the stream between the window and the scanner helper, read by either side
// (the first byte chooses which) in pieces of changing sizes (the second byte starts them): no
// message comes out that its side does not send or that is larger than its kind may be, no page
// comes without the descriptor of its memory, a reason is kept short, no more memory is offered
// than the bytes that came call for, and every payload decodes or is refused without harm.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "platform/scanner/scanner_link.h"

using namespace varudo;
using link::FrameReader;

namespace {

void check_message(FrameReader::From from, const link::Message& m) {
    const link::Header& h = m.header;
    FUZZ_CHECK(FrameReader::sends(from, h.kind));
    FUZZ_CHECK(h.size <= FrameReader::max_payload(from, h.kind));
    const std::uint64_t kept = h.kind == link::failed ? std::min(h.size, link::kKeptReason) : h.size;
    FUZZ_CHECK(std::uint64_t(m.payload.size()) == kept);
    switch (h.kind) {
    case link::devices: {
        std::vector<link::DeviceEntry> devices;
        (void)link::decode(m.payload, &devices);
        break;
    }
    case link::query_resolution: {
        link::ResolutionQuery q;
        (void)link::decode(m.payload, &q);
        break;
    }
    case link::acquire: {
        link::AcquireRequest r;
        (void)link::decode(m.payload, &r);
        break;
    }
    // No descriptor comes with these bytes, so no page can come out: a page's memory comes
    // with it or the stream is broken.
    case link::page: FUZZ_CHECK(false); break;
    case link::failed: (void)QString::fromUtf8(m.payload); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto from = data[0] & 1 ? FrameReader::From::helper : FrameReader::From::window;
    std::uint32_t step = data[1];
    FrameReader reader(from);
    std::size_t at = 2;
    std::uint64_t in_message = 0;  // bytes of the message under way that have come
    for (;;) {
        if (reader.ready()) {
            check_message(from, reader.take());
            in_message = 0;
            continue;
        }
        if (at >= size) break;
        const auto [into, room] = reader.space();
        FUZZ_CHECK(into != nullptr && room > 0);
        FUZZ_CHECK(room <= std::max<std::uint64_t>(std::uint64_t(1) << 20, 2 * in_message));
        // Pieces of 1 to 64 bytes, or all that fits.
        step = step * 1103515245u + 12345u;
        const std::size_t piece = (step >> 16) % 5 == 0 ? room : 1 + (step >> 16) % 64;
        const std::size_t n = std::min({room, piece, size - at});
        std::memcpy(into, data + at, n);
        at += n;
        in_message += n;
        if (!reader.commit(n)) {
            FUZZ_CHECK(reader.broken());
            FUZZ_CHECK(reader.space().first == nullptr);
            return 0;
        }
    }
    return 0;
}
