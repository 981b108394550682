#pragma once
// Reading a file whole that someone else chose or may have put there: only a regular file is
// read, and only up to a limit, so that a named pipe, a device or a file of some gigabytes can
// neither freeze the window nor exhaust its memory.
#include <QByteArray>
#include <QString>

namespace varudo {

enum class FileRead {
    ok,
    missing,      // nothing of that name
    not_regular,  // a folder, a named pipe, a device, a socket
    too_large,    // more than the limit
    failed,       // it could not be opened or read, or there was no memory for it
};

// The whole file into `bytes` (left empty on any other outcome). The open does not wait: a
// named pipe without a writer is refused at once like any other file that is not regular.
// A link is followed to what it names.
FileRead read_regular_file(const QString& path, qint64 limit, QByteArray* bytes);

}  // namespace varudo
