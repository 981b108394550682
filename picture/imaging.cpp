#include "picture/imaging.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <mutex>
#include <opencv2/core.hpp>
#include <unordered_map>

#include "picture/correction.h"
#include "platform/bmp.h"

namespace varudo::imaging {

namespace {

struct Store {
    std::mutex mutex;
    std::unordered_map<int, cv::Mat> pictures;
    int next_handle = 1;
};

Store& store() {
    static Store s;
    return s;
}

// The picture of a handle, shared (not copied); empty for an unknown handle.
cv::Mat find(int handle) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.pictures.find(handle);
    return it == s.pictures.end() ? cv::Mat() : it->second;
}

cv::Mat to_mat(const QImage& decoded) {
    const QImage bgr = decoded.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull()) return {};
    cv::Mat view(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()));
    return view.clone();
}

// A view of the picture's pixels as an image; valid while `picture` lives.
QImage view_of(const cv::Mat& picture) {
    return QImage(picture.data, picture.cols, picture.rows, qsizetype(picture.step), QImage::Format_BGR888);
}

}  // namespace

int LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    QImage decoded;
    if (bytes.isEmpty() || !decoded.loadFromData(bytes) || decoded.isNull()) return 0;
    cv::Mat picture = to_mat(decoded);
    if (picture.empty()) return 0;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const int handle = s.next_handle++;
    s.pictures.emplace(handle, std::move(picture));
    return handle;
}

int SaveFile(int handle, const QString& path) {
    const cv::Mat picture = find(handle);
    if (picture.empty()) return 0;
    const QImage image = view_of(picture);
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
    written = file.flush() && written;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return 0;
    }
    return 1;
}

int Width(int handle) {
    const cv::Mat picture = find(handle);
    return picture.empty() ? -1 : picture.cols;
}

int Height(int handle) {
    const cv::Mat picture = find(handle);
    return picture.empty() ? -1 : picture.rows;
}

void Release(int handle) {
    cv::Mat freed;  // freed after the lock is given up
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.pictures.find(handle);
    if (it == s.pictures.end()) return;
    freed = std::move(it->second);
    s.pictures.erase(it);
}

float correct(int handle, int mode) {
    cv::Mat picture = find(handle);
    if (picture.empty()) return 0.0f;
    cv::Mat straightened = picture;  // the correction may work in place or give a new picture
    const float result = straighten_picture(straightened, mode);
    if (straightened.empty()) return 0.0f;  // never trade a picture for nothing
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.pictures.find(handle);
    if (it != s.pictures.end()) it->second = std::move(straightened);
    return result;
}

}  // namespace varudo::imaging
