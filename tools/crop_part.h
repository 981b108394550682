#pragma once
// Putting the framed rectangle of a picture on a part canvas.
#include "platform/types.h"

namespace varudo {

class Canvas;

// Sizes `canvas` to the rectangle from `top_left` to `bottom_right` (crop-canvas pixels, turned
// into picture pixels by `scale`) plus a margin of 2 on every side, and draws `source` at its
// own size so that the rectangle's top-left picture pixel lands at (2, 2). The canvas is
// cleared to its background first, so that where the frame reaches beyond the picture the
// part shows background rather than what the canvas held before. A rectangle with no area
// leaves a white canvas of at least 1 x 1 (see crop_placement); bytes that do not decode
// leave the canvas blank.
void draw_crop(Canvas& canvas, const PictureBytes& source, Point top_left, Point bottom_right, float scale);

}  // namespace varudo
