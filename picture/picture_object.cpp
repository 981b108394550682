#include "picture/picture_object.h"

#include <QFile>

#include "picture/imaging.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace varudo {

PictureObject::PictureObject(QString program_folder, const Clock* clock)
    : folder_(std::move(program_folder)), clock_(clock) {}

PictureObject::~PictureObject() { destroy(); }

void PictureObject::destroy() {
    if (handle_ != 0) {
        imaging::Release(handle_);
        handle_ = 0;
    }
}

// "tempimg" and the milliseconds since start modulo 1000 in the program folder, with the
// extension when one is given; doubled separators are made single.
QString PictureObject::temp_path(const QString& extension) const {
    const qint64 ms = clock_ ? clock_->ms_since_start() : 0;
    QString path = folder_ + QLatin1Char('/') + QStringLiteral("tempimg") + QString::number(ms % 1000);
    if (!extension.isEmpty()) path += QLatin1Char('.') + extension;
    while (path.contains(QLatin1String("//"))) path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// Whatever stood under a temporary file's name (a link, whose target is never written; a named
// pipe, which would hold the window) is replaced by a file of the object's own.
bool PictureObject::load_bytes(const PictureBytes& bytes) {
    destroy();
    const QString path = temp_path(QString());
    // A failed write leaves no file behind.
    if (!replace_file(path, bytes, {.sync = false, .mode = -1, .follow_link = false})) return false;
    handle_ = imaging::LoadFile(path);
    QFile::remove(path);
    return handle_ != 0;
}

PictureBytes PictureObject::save_bytes(const QString& extension) {
    if (handle_ == 0) return {};
    const QString path = temp_path(extension);
    QFile::remove(path);  // the name itself, not what a link names
    if (imaging::SaveFile(handle_, path) == 0) return {};
    PictureBytes bytes;
    read_regular_file(path, kMaxPictureFileBytes, &bytes);
    QFile::remove(path);
    return bytes;
}

int PictureObject::get_width() const { return handle_ == 0 ? -1 : imaging::Width(handle_); }

int PictureObject::get_height() const { return handle_ == 0 ? -1 : imaging::Height(handle_); }

// The handle goes to the library as it is, also 0 for an empty object.
float PictureObject::straighten(int mode) { return imaging::correct(handle_, mode); }

QString PictureObject::straighten_missing() { return imaging::correction_missing(); }

}  // namespace varudo
