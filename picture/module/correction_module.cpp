// The module of the picture correction: OpenCV comes into the program with it.
#include <QImage>
#include <new>
#include <opencv2/core.hpp>
#include <type_traits>

#include "picture/correction.h"
#include "picture/correction_module.h"
#include "platform/module.h"

namespace {

void release_mat(void* mat) { delete static_cast<cv::Mat*>(mat); }

}  // namespace

VARUDO_MODULE_ENTRY float varudo_straighten_picture(const QImage& picture, int mode, QImage* turned) {
    using namespace varudo::imaging;
    static_assert(std::is_same_v<decltype(&varudo_straighten_picture), StraightenEntry>);
    if (picture.isNull() || picture.format() != QImage::Format_BGR888) return 0.0f;
    try {
        // A view of the caller's pixels: the correction reads them and makes a new picture
        // when it turns one.
        const cv::Mat view(picture.height(), picture.width(), CV_8UC3, const_cast<uchar*>(picture.constBits()),
                           size_t(picture.bytesPerLine()));
        cv::Mat straightened = view;
        const float result = straighten_picture(straightened, mode);
        if (straightened.empty()) return 0.0f;
        if (straightened.data == view.data) return result;  // left as it is
        // The turned picture keeps its buffer: the image owns the matrix and frees it with itself.
        auto* owner = new cv::Mat(std::move(straightened));
        *turned = QImage(owner->data, owner->cols, owner->rows, qsizetype(owner->step), QImage::Format_BGR888,
                         release_mat, owner);
        return result;
    } catch (const std::bad_alloc&) {
        return 0.0f;
    } catch (const cv::Exception&) {
        return 0.0f;
    }
}
