// The stream between the window and the scanner helper as each side reads it: messages in
// any pieces, headers checked where they enter, payload memory taken as bytes arrive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/bmp.h"
#include "platform/scanner/scanner_link.h"

namespace varudo::link {
namespace {

using From = FrameReader::From;

QByteArray header_bytes(std::uint32_t kind, std::uint64_t id, std::uint64_t size, int width = 0, int height = 0) {
    Header h;
    h.kind = kind;
    h.id = id;
    h.size = size;
    h.width = width;
    h.height = height;
    return QByteArray(reinterpret_cast<const char*>(&h), sizeof h);
}

QByteArray frame(std::uint32_t kind, std::uint64_t id, const QByteArray& payload, int width = 0, int height = 0) {
    return header_bytes(kind, id, std::uint64_t(payload.size()), width, height) + payload;
}

// What the reader made of `stream`, fed in pieces of at most `piece` bytes, each no larger
// than the room it offers.
struct Read {
    std::vector<Message> messages;
    bool broken = false;
    std::size_t largest_room = 0;  // the most room the reader offered at once
};

// A descriptor to send along; what it is does not matter to the reader.
Descriptor some_descriptor() { return Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// `memories` descriptors come with the piece that starts at `memory_at` of the stream.
Read feed(From from, const QByteArray& stream, std::size_t piece, qsizetype memory_at = -1, int memories = 1) {
    FrameReader reader(from);
    Read out;
    qsizetype at = 0;
    while (at < stream.size()) {
        if (reader.ready()) {
            out.messages.push_back(reader.take());
            continue;
        }
        const auto [into, room] = reader.space();
        out.largest_room = std::max(out.largest_room, room);
        const std::size_t n = std::min({room, piece, std::size_t(stream.size() - at)});
        std::memcpy(into, stream.constData() + at, n);
        std::vector<Descriptor> along;
        if (at == memory_at)
            for (int i = 0; i < memories; ++i) along.push_back(some_descriptor());
        at += qsizetype(n);
        if (!reader.commit(n, std::move(along))) {
            out.broken = true;
            return out;
        }
    }
    if (reader.ready()) out.messages.push_back(reader.take());
    return out;
}

TEST(FrameReader, MessagesInAnyPiecesComeOutWhole) {
    const QByteArray list = QByteArray(3 << 20, '\x7f');  // more than the first piece of memory
    const QByteArray where = encode(SharedPage{SharedPage::rgb888, 0, 24, kShareHeader});
    const QByteArray before = frame(devices, 1, list) + frame(progress, 2, {});
    const QByteArray stream = before + frame(page, 2, where, 7, 9) + frame(resolution, 3, {}, 300);
    for (const std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(32), std::size_t(1) << 30}) {
        SCOPED_TRACE(piece);
        const Read r = feed(From::helper, stream, piece, before.size());
        EXPECT_FALSE(r.broken);
        ASSERT_EQ(r.messages.size(), 4u);
        EXPECT_EQ(r.messages[0].header.kind, devices);
        EXPECT_EQ(r.messages[0].payload, list);
        EXPECT_EQ(r.messages[1].header.kind, progress);
        EXPECT_LT(r.messages[1].memory.get(), 0);
        EXPECT_EQ(r.messages[2].header.width, 7);
        EXPECT_EQ(r.messages[2].payload, where);
        EXPECT_GE(r.messages[2].memory.get(), 0);  // the page's memory came with it
        EXPECT_EQ(r.messages[3].header.id, 3u);
        EXPECT_EQ(r.messages[3].header.width, 300);
        EXPECT_LT(r.messages[3].memory.get(), 0);
    }
    const QByteArray request = encode(AcquireRequest{"test:0", 2, 300, 300, {{"mode", "Color"}}});
    const Read r = feed(From::window, frame(list_devices, 4, {}) + frame(acquire, 5, request), 3);
    EXPECT_FALSE(r.broken);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[1].payload, request);
}

// Headers that no side of this program sends, or that announce more than their kind can be:
// the stream is refused at the header, before any of the payload's memory is taken. What may
// be long but is kept short (a reason) is kept in part; what is large and allowed is given
// memory only as its bytes come.
TEST(FrameReader, HostileHeadersAreRefusedWhereTheyEnter) {
    const QByteArray where = encode(SharedPage{SharedPage::rgb888, 0, 24, kShareHeader});
    struct Case {
        const char* name;
        From from;
        QByteArray stream;
        bool broken;
        qsizetype kept;         // the payload of the one message read, when not broken; -1: none whole
        std::size_t most_room;  // the most memory offered for it at once
        int memories = 0;       // descriptors that come with the stream's first byte
    };
    const Case cases[] = {
        {"a page with its memory", From::helper, frame(page, 1, where, 8, 1), false, 24, sizeof(Header), 1},
        {"a page without its memory", From::helper, frame(page, 1, where, 8, 1), true, -1, sizeof(Header), 0},
        {"a page with two memories", From::helper, frame(page, 1, where, 8, 1), true, -1, sizeof(Header), 2},
        {"memory with a message that is no page", From::helper, frame(progress, 1, {}), true, -1, sizeof(Header), 1},
        {"a page of 2 GiB", From::helper, header_bytes(page, 1, std::uint64_t(1) << 31) + "0123456789", true, -1,
         sizeof(Header), 1},
        {"a page message longer than a page's", From::helper, frame(page, 1, where + "x"), true, -1, sizeof(Header), 1},
        {"a reason of 20 MB", From::helper, frame(failed, 1, QByteArray(20 << 20, 'x')), false, 4096, 4096},
        {"a device list of 5 MB", From::helper, header_bytes(devices, 1, 5 << 20), true, -1, sizeof(Header)},
        {"a resolution with a payload", From::helper, frame(resolution, 1, "x"), true, -1, sizeof(Header)},
        {"kind 0", From::helper, header_bytes(0, 1, 0), true, -1, sizeof(Header)},
        {"kind 99", From::helper, header_bytes(99, 1, 0), true, -1, sizeof(Header)},
        {"a request sent by the helper", From::helper, header_bytes(acquire, 1, 10), true, -1, sizeof(Header)},
        {"a request over 1 MiB", From::window, header_bytes(acquire, 1, (1 << 20) + 1), true, -1, sizeof(Header)},
        {"an answer sent by the window", From::window, frame(page, 1, where), true, -1, sizeof(Header), 1},
        {"a listing request with a payload", From::window, frame(list_devices, 1, "x"), true, -1, sizeof(Header)},
        {"a cancel without payload", From::window, frame(cancel, 1, {}), false, 0, sizeof(Header)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = feed(c.from, c.stream, std::size_t(1) << 30, 0, c.memories);
        EXPECT_EQ(r.broken, c.broken);
        EXPECT_LE(r.largest_room, c.most_room);
        if (c.kept >= 0) {
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0].payload.size(), c.kept);
        } else {
            EXPECT_TRUE(r.messages.empty());
        }
    }
}

}  // namespace
}  // namespace varudo::link
