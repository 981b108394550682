// A scanner helper for the tests that answers as a misbehaving driver or a broken helper
// would: the window must survive whatever comes over its socket. Started by the window's
// scanner like the real one (--socket <fd> --parent <pid>); it lists one device, answers
// resolution queries with the value asked, and answers every acquisition as the file "script"
// in the folder VARUDO_SCRIPTED_HELPER_DIR says at that moment:
//   page <w> <h> <bytes per line> [word ...]
//                      a page of w x h pixels whose rows are the bytes of the file "page" in
//                      that folder, in sealed shared memory; the words change that:
//                      grey, rgb32   the rows' format (else red, green, blue)
//                      pieces        the message a few bytes at a time, with pauses
//                      unsealed      memory whose size could still change
//                      not-memory    a pipe's descriptor in place of the memory
//                      no-memory     the message without a descriptor
//   announce <n>       a page header announcing n bytes, then nothing more
//   reason <n>         a failure whose reason is n bytes of "x"
//   kind <k>           a header of kind k without payload
//   half-header        half a header, then the helper ends
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/scanner/scanner_link.h"

using namespace varudo;

namespace {

void pause_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// The first byte of `bytes` with the descriptor `along`, the rest a few bytes at a time.
void send_in_pieces(int fd, const QByteArray& bytes, int along) {
    if (link::send_with_descriptor(fd, bytes.constData(), 1, along) != 1) return;
    for (qsizetype at = 1; at < bytes.size(); at += 5) {
        pause_a_little();
        link::send_bytes(fd, bytes.constData() + at, size_t(std::min<qsizetype>(5, bytes.size() - at)));
    }
}

void send_page(int fd, std::uint64_t id, const QList<QByteArray>& words, const QByteArray& rows) {
    const int w = words.value(1).toInt(), h = words.value(2).toInt();
    const std::uint64_t bytes_per_line = words.value(3).toULongLong();
    const auto has = [&words](const char* word) { return words.contains(QByteArray(word)); };
    const std::uint32_t format = has("grey")    ? SharedPage::grey8
                                 : has("rgb32") ? SharedPage::rgb32
                                                : SharedPage::rgb888;
    const int memory = ::memfd_create("scripted-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0 || ::ftruncate(memory, off_t(kShareHeader + size_t(rows.size()))) != 0 ||
        ::pwrite(memory, rows.constData(), size_t(rows.size()), off_t(kShareHeader)) != rows.size())
        std::_Exit(3);
    if (!has("unsealed")) ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    int along = memory;
    int pipe_ends[2] = {-1, -1};
    if (has("not-memory")) {
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) std::_Exit(3);
        along = pipe_ends[0];
    }
    const SharedPage where{format, 0, bytes_per_line, kShareHeader};
    if (has("no-memory")) {
        link::send_message(fd, link::page, id, link::encode(where), w, h);
    } else if (has("pieces")) {
        link::Header header;
        header.kind = link::page;
        header.width = w;
        header.height = h;
        header.id = id;
        header.size = sizeof where;
        send_in_pieces(fd, QByteArray(reinterpret_cast<const char*>(&header), sizeof header) + link::encode(where),
                       along);
    } else {
        link::send_page(fd, id, w, h, where, along);
    }
    ::close(memory);
    for (int end : pipe_ends)
        if (end >= 0) ::close(end);
}

void answer_acquisition(int fd, std::uint64_t id) {
    const QString dir = qEnvironmentVariable("VARUDO_SCRIPTED_HELPER_DIR");
    QFile script(dir + QStringLiteral("/script"));
    if (!script.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> words = script.readAll().trimmed().split(' ');
    const QByteArray what = words.value(0);
    const long long a = words.value(1).toLongLong();
    QByteArray file;
    if (QFile f(dir + QStringLiteral("/page")); f.open(QIODevice::ReadOnly)) file = f.readAll();
    if (what == "page") {
        send_page(fd, id, words, file);
    } else if (what == "announce") {
        link::send_header(fd, link::page, id, std::uint64_t(a));
        pause();
    } else if (what == "reason") {
        link::send_message(fd, link::failed, id, QByteArray(qsizetype(a), 'x'));
    } else if (what == "kind") {
        link::send_header(fd, link::Kind(a), id, 0);
    } else if (what == "half-header") {
        link::Header h;
        h.kind = link::page;
        h.id = id;
        link::send_bytes(fd, reinterpret_cast<const char*>(&h), sizeof h / 2);
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int fd = -1;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--socket") == 0) fd = std::atoi(argv[i + 1]);
    if (fd < 0) return 2;
    for (;;) {
        link::Header h;
        if (!link::read_exact(fd, &h, sizeof h)) return 0;
        QByteArray payload(qsizetype(h.size), Qt::Uninitialized);
        if (h.size > 0 && !link::read_exact(fd, payload.data(), size_t(h.size))) return 0;
        switch (h.kind) {
        case link::list_devices:
            link::send_message(
                fd, link::devices, h.id,
                link::encode(std::vector<link::DeviceEntry>{{"scripted:0", QStringLiteral("Scripted flatbed")}}));
            break;
        case link::query_resolution: {
            link::ResolutionQuery q;
            link::decode(payload, &q);
            link::send_message(fd, link::resolution, h.id, {}, q.dpi);
            break;
        }
        case link::acquire: answer_acquisition(fd, h.id); break;
        case link::cancel: link::send_message(fd, link::cancelled, h.id); break;
        default: return 1;
        }
    }
}
