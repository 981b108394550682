#include "picture/imaging.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "picture/correction_module.h"
#include "platform/bmp.h"
#include "platform/module.h"

namespace varudo::imaging {

namespace {

// The pictures, each in Format_BGR888 (blue, green, red per pixel).
struct Store {
    std::mutex mutex;
    std::unordered_map<int, QImage> pictures;
    int next_handle = 1;
};

Store& store() {
    static Store s;
    return s;
}

// The picture of a handle, shared (not copied); null for an unknown handle.
QImage find(int handle) {
    // The QImage returned holds its own reference to the pixels, so a Release on another thread
    // cannot free them while the caller still works with them.
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.pictures.find(handle);
    return it == s.pictures.end() ? QImage() : it->second;
}

// The correction's entry point, from its module on the first correction; nullptr (said once
// on standard error) when the module cannot be loaded, with the reason kept.
struct Straightening {
    StraightenEntry entry = nullptr;
    QString missing;
};

const Straightening& straightening() {
    static const Straightening found = [] {
        Straightening s;
        s.entry = reinterpret_cast<StraightenEntry>(module_entry(kCorrectionModule, kStraightenEntry, &s.missing));
        if (!s.entry) std::fprintf(stderr, "pictures are not corrected: %s\n", qPrintable(s.missing));
        return s;
    }();
    return found;
}

bool pretended_missing = false;

StraightenEntry straighten_entry() { return pretended_missing ? nullptr : straightening().entry; }

}  // namespace

int LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    QImage decoded;
    if (bytes.isEmpty() || !decoded.loadFromData(bytes) || decoded.isNull()) return 0;
    // The correction module returns 0 for pictures in any other format.
    QImage picture = decoded.convertToFormat(QImage::Format_BGR888);
    if (picture.isNull()) return 0;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // Numbers are not reused: after loading 1 and 2 and releasing 1, the next picture gets 3.
    const int handle = s.next_handle++;
    s.pictures.emplace(handle, std::move(picture));
    return handle;
}

int SaveFile(int handle, const QString& path) {
    const QImage image = find(handle);
    if (image.isNull()) return 0;
    const QString suffix = QFileInfo(path).suffix().toLower();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    bool written = false;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png")) {
        QImageWriter writer(&file, suffix == QLatin1String("png") ? "png" : "jpeg");
        written = writer.write(image);
    } else {
        const PictureBytes bytes = encode_bmp24(image);
        written = file.write(bytes) == bytes.size();
    }
    // flush() stands first so that it runs even after a failed write.
    written = file.flush() && written;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return 0;
    }
    return 1;
}

int Width(int handle) {
    const QImage picture = find(handle);
    return picture.isNull() ? -1 : picture.width();
}

int Height(int handle) {
    const QImage picture = find(handle);
    return picture.isNull() ? -1 : picture.height();
}

void Release(int handle) {
    // Must be declared before the lock, since locals are destroyed in reverse order.
    QImage freed;  // freed after the lock is given up
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.pictures.find(handle);
    if (it == s.pictures.end()) return;
    freed = std::move(it->second);
    s.pictures.erase(it);
}

QString correction_missing() {
    if (pretended_missing)
        return QStringLiteral("module %1 not loaded (pretended)").arg(QLatin1String(kCorrectionModule));
    return straightening().entry ? QString() : straightening().missing;
}

void pretend_correction_missing(bool missing) { pretended_missing = missing; }

float correct(int handle, int mode) {
    const QImage picture = find(handle);
    if (picture.isNull()) return 0.0f;
    const StraightenEntry straighten = straighten_entry();
    if (!straighten) return 0.0f;  // left as it is
    QImage turned;
    const float result = straighten(picture, mode, &turned);
    if (turned.isNull()) return result;  // left as it is
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // Looked up again because the handle may have been released during the straightening; the
    // turned picture is then dropped.
    const auto it = s.pictures.find(handle);
    if (it != s.pictures.end()) it->second = std::move(turned);
    return result;
}

}  // namespace varudo::imaging
