#pragma once
// Putting the framed rectangle of a picture into a part.
#include <QImage>

#include "platform/types.h"
#include "tools/crop_frame.h"

namespace varudo {

class Canvas;

// The part made from the rectangle from `frame.top_left` to `frame.bottom_right` (crop-canvas
// pixels, turned into picture pixels by `frame.scale`) plus a margin of 2 on every side:
// `source` at its own size, placed so that the rectangle's top-left picture pixel lands at
// (2, 2), white where the frame reaches beyond the picture. A rectangle with no area, or a
// null `source`, gives a white part of at least 1 x 1 (see crop_placement). Format_RGB32.
// A part larger than the program holds pictures (a frame dragged far beyond the picture) is
// not made, never made smaller than framed: a null picture then.
QImage cropped_part(const QImage& source, const CropResult& frame);

// The same part on `canvas`, which takes its size; bytes that do not decode leave it blank.
// A part that is not made leaves the canvas as it was: false then.
bool draw_crop(Canvas& canvas, const PictureBytes& source, Point top_left, Point bottom_right, float scale);

}  // namespace varudo
