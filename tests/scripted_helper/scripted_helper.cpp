// A scanner helper for the tests that answers as a misbehaving driver or a broken helper
// would: the window must survive whatever comes over its socket. Started by the window's
// scanner like the real one (--socket <fd> --parent <pid>); it lists one device, answers
// resolution queries with the value asked, and answers every acquisition as the file "script"
// in the folder VARUDO_SCRIPTED_HELPER_DIR says at that moment:
//   page <w> <h>       the bytes of the file "page" in that folder as a page announced as
//                      w x h pixels
//   pieces <w> <h>     the same, its header and its first bytes a few at a time, with pauses
//   announce <n>       a page header announcing n bytes, then nothing more
//   reason <n>         a failure whose reason is n bytes of "x"
//   kind <k>           a header of kind k without payload
//   half-header        half a header, then the helper ends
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

void send_in_pieces(int fd, const QByteArray& bytes, qsizetype piece, qsizetype pieces) {
    qsizetype at = 0;
    for (qsizetype i = 0; i < pieces && at < bytes.size(); ++i, at += piece) {
        link::send_bytes(fd, bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)));
        pause_a_little();
    }
    if (at < bytes.size()) link::send_bytes(fd, bytes.constData() + at, size_t(bytes.size() - at));
}

void answer_acquisition(int fd, std::uint64_t id) {
    const QString dir = qEnvironmentVariable("VARUDO_SCRIPTED_HELPER_DIR");
    QFile script(dir + QStringLiteral("/script"));
    if (!script.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> words = script.readAll().trimmed().split(' ');
    const QByteArray what = words.value(0);
    const long long a = words.value(1).toLongLong(), b = words.value(2).toLongLong();
    QByteArray file;
    if (QFile f(dir + QStringLiteral("/page")); f.open(QIODevice::ReadOnly)) file = f.readAll();
    if (what == "page") {
        link::send_message(fd, link::page, id, file, int(a), int(b));
    } else if (what == "pieces") {
        link::Header h;
        h.kind = link::page;
        h.width = int(a);
        h.height = int(b);
        h.id = id;
        h.size = std::uint64_t(file.size());
        send_in_pieces(fd, QByteArray(reinterpret_cast<const char*>(&h), sizeof h) + file, 5, 12);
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
