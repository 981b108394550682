#include "crop_part.h"

#include "crop_frame.h"
#include "platform/bmp.h"
#include "platform/canvas.h"

namespace varudo {

void draw_crop(Canvas& canvas, const PictureBytes& source, Point top_left, Point bottom_right, float scale) {
    const QImage picture = load_picture(source);
    const CropPlacement place = crop_placement(top_left, bottom_right, scale);
    canvas.resize(place.width, place.height);
    canvas.clear();
    if (place.empty || picture.isNull()) return;
    // Positions far off the canvas are left out here, before any rectangle arithmetic could
    // overflow.
    const long long left = place.left;
    const long long top = place.top;
    if (left >= place.width || top >= place.height || left + picture.width() <= 0 || top + picture.height() <= 0)
        return;
    canvas.draw_picture(picture, place.left, place.top, picture.width(), picture.height());
}

}  // namespace varudo
