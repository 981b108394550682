#pragma once
// Files the program writes whole (settings, the temporary picture, launchers, the device
// check's files) are replaced in one rename, so a crash or a full disk never leaves half a file.
#include <QByteArray>
#include <QString>
#include <functional>

namespace varudo {

struct ReplaceOptions {
    // The new file reaches the disk before it takes the old one's name.
    bool sync = true;
    // Access mode of the new file; -1 keeps the old file's mode (0666 less the umask for a new one).
    int mode = -1;
    // A path that is a link: true replaces the file it names, false the link itself.
    bool follow_link = true;
};

// The new content goes to a file of its own beside the old one; only once every byte of it
// is written does it take the old file's name. Any failure removes the new file, leaves the
// old one as it was and answers false. A path that is a link replaces the file it names,
// unless the options say otherwise.
// (Not QSaveFile: when a full disk cuts a write short, it still reports success and renames
// the shortened file over the old one.)
bool replace_file(const QString& path, const QByteArray& bytes, ReplaceOptions options = {});

// Writes a temporary file where it lies instead: the parts `next` hands out one after another
// until it gives an empty one, then the file cut to their length, nothing synced. The old
// file's blocks and cached pages are reused, which for a page-sized file is many times faster
// than a new file renamed over it; a failed write answers false and may leave the file part
// old, part new, so it is only for files whose old content need not outlive a failed write.
// Only a regular file of one name is written where it lies, and it is opened without
// following a link and without waiting: anything else at the path (a link, whose target is
// never written; a named pipe, which would hold the open or the writes for ever; a device; a
// file with a second name elsewhere) is replaced by a new file as by replace_file, the link
// itself replaced, as is a file that cannot be opened for writing (read-only, say).
bool overwrite_file(const QString& path, const std::function<QByteArray()>& next);
bool overwrite_file(const QString& path, const QByteArray& bytes);

// The same for a file of `size` bytes written by `parts` writers side by side: writer i
// calls `next(i, &offset)` until it gives an empty run, and each run goes to its offset.
// The runs must cover the file; the file is cut to `size` first.
bool overwrite_file_in_parts(const QString& path, qint64 size, int parts,
                             const std::function<QByteArray(int part, qint64* offset)>& next);

}  // namespace varudo
