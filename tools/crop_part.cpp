#include "crop_part.h"

#include <algorithm>
#include <cstring>

#include "crop_frame.h"
#include "platform/bmp.h"
#include "platform/canvas.h"

namespace varudo {

QImage cropped_part(const QImage& source, const CropResult& frame) {
    const CropPlacement place = crop_placement(frame.top_left, frame.bottom_right, frame.scale);
    if (place.too_large) return QImage();
    QImage out(place.width, place.height, QImage::Format_RGB32);
    // No memory for a part that large: none is made either.
    if (out.isNull()) return out;
    out.fill(Qt::white);
    if (place.empty || source.isNull()) return out;
    const QImage picture =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    // The span of the part that the picture covers, worked out in 64 bits: a frame dragged
    // far off the picture puts the picture far off the part.
    const long long left = place.left;
    const long long top = place.top;
    const long long x0 = std::max(0LL, left), y0 = std::max(0LL, top);
    const long long x1 = std::min<long long>(place.width, left + picture.width());
    const long long y1 = std::min<long long>(place.height, top + picture.height());
    if (x0 >= x1 || y0 >= y1) return out;
    for (long long y = y0; y < y1; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(int(y - top))) + (x0 - left);
        std::memcpy(reinterpret_cast<QRgb*>(out.scanLine(int(y))) + x0, from, size_t(x1 - x0) * sizeof(QRgb));
    }
    return out;
}

bool draw_crop(Canvas& canvas, const PictureBytes& source, Point top_left, Point bottom_right, float scale) {
    const CropResult frame{top_left, bottom_right, scale};
    // Refused before the source is decoded.
    if (crop_placement(top_left, bottom_right, scale).too_large) return false;
    const QImage part = cropped_part(load_picture(source), frame);
    if (part.isNull()) return false;
    canvas.resize(part.size());
    canvas.clear();
    canvas.draw_picture(part, 0, 0, part.width(), part.height());
    return true;
}

}  // namespace varudo
