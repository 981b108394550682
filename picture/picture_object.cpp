#include "picture/picture_object.h"

#include <QFile>

#include "picture/imaging.h"
#include "platform/clock.h"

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

bool PictureObject::load_bytes(const PictureBytes& bytes) {
    destroy();
    const QString path = temp_path(QString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();  // no partial file stays behind
        return false;
    }
    handle_ = imaging::LoadFile(path);
    QFile::remove(path);
    return handle_ != 0;
}

PictureBytes PictureObject::save_bytes(const QString& extension) {
    if (handle_ == 0) return {};
    const QString path = temp_path(extension);
    if (imaging::SaveFile(handle_, path) == 0) return {};
    QFile file(path);
    PictureBytes bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}

int PictureObject::get_width() const { return handle_ == 0 ? -1 : imaging::Width(handle_); }

int PictureObject::get_height() const { return handle_ == 0 ? -1 : imaging::Height(handle_); }

// The handle goes to the library as it is, also 0 for an empty object.
float PictureObject::straighten(int mode) { return imaging::correct(handle_, mode); }

QString PictureObject::straighten_missing() { return imaging::correction_missing(); }

}  // namespace varudo
