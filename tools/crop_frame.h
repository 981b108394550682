#pragma once
// The crop window's frame and the arithmetic that turns it into a part, without any window.
//
// The frame is nothing but its four lines: the horizontal lines 上 (top) and 下 (bottom) and
// the vertical lines 左 (left) and 右 (right), each a position and a length in crop-canvas
// pixels. A frame from left edge L to right edge R and top edge T to bottom edge B shows 上 at
// (L, T) and 下 at (L, B) with length R - L, 左 at (L, T) and 右 at (R - 2, T) with length
// B - T: the right line stands two pixels inside the right edge. Lengths may be negative (an
// edge dragged past the opposite one); nothing here normalises them.
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace varudo {

// The eight handles, numbered as the window numbers them.
enum class CropHandle : std::int16_t {
    none = 0,
    top_left = 1,
    top_middle = 2,
    top_right = 3,
    middle_left = 4,
    middle_right = 5,
    bottom_left = 6,
    bottom_middle = 7,
    bottom_right = 8,
};

// One frame line: its left and top, and its length (the width of a horizontal line, the height
// of a vertical one).
struct CropLine {
    int left = 0;
    int top = 0;
    int length = 0;
    friend bool operator==(const CropLine&, const CropLine&) = default;
};

struct CropFrame {
    CropLine top;     // 上
    CropLine bottom;  // 下
    CropLine left;    // 左
    CropLine right;   // 右
    friend bool operator==(const CropFrame&, const CropFrame&) = default;
};

// The lines where the window's layout puts them, before any frame is drawn.
CropFrame crop_frame_design();

// A new frame between the anchor (ax, ay) where the button went down and the pointer (x, y),
// whichever way the pointer went.
CropFrame crop_frame_from_anchor(int x, int y, int ax, int ay);

// A frame between the pointer and the opposite corner (ax, ay) of a dragged corner handle.
// Left of or on the corner, the right line stays on ax and the width reaches it plus two.
CropFrame crop_frame_from_corner(int x, int y, int ax, int ay);

// The corner opposite a corner handle, read from the lines as they stand.
Point crop_opposite_corner(const CropFrame& frame, CropHandle handle);

// The frame after one move of the pointer to (x, y) while `handle` is dragged: a corner handle
// redraws the frame from its opposite corner, an edge handle moves its own line and carries
// the other lines' lengths along. Other values leave the frame as it is.
CropFrame crop_frame_dragged(const CropFrame& frame, CropHandle handle, int x, int y);

// Where the eight handles (5 x 5) go around the frame when the button is released, indexed by
// CropHandle value - 1: the corners just outside the frame, the middles centred on 上 and 左.
std::array<Point, 8> crop_handle_places(const CropFrame& frame);

// The corners that "裁减" stores: (左.left, 上.top) and (右.left, 下.top).
Point crop_top_left_of(const CropFrame& frame);
Point crop_bottom_right_of(const CropFrame& frame);

// The frame that "裁减" confirmed: its corners in crop-canvas pixels (as crop_top_left_of and
// crop_bottom_right_of read them) and the crop canvas's pixels per picture pixel.
struct CropResult {
    Point top_left;
    Point bottom_right;
    float scale = 0.0f;
};

// The crop canvas for a picture: canvas pixels per picture pixel (600 / height, kept as a
// 32-bit real), the canvas width (width x 600 / height, from the sizes, not from the scale) and
// the height the picture is drawn at, the canvas's 600. A picture that did not load reads as
// -1 x -1: scale -600, width 600.
//
// A canvas wider than kCropCanvasMaxWidth cannot be shown. A picture so wide that 600 high it
// would be wider (more than about 55 : 1) is drawn as wide as that instead, at one scale across
// and down (kCropCanvasMaxWidth / width), and so less than 600 high: the frame's corners divided
// by the scale are then still the picture pixels under them.
constexpr int kCropCanvasHeight = 600;
constexpr int kCropCanvasMaxWidth = 32767;
struct CropCanvas {
    float scale = 0.0f;
    int width = 0;
    int picture_height = kCropCanvasHeight;
};
CropCanvas crop_canvas_for(int picture_width, int picture_height);

// A part made from the corners (crop-canvas pixels) and the scale: the part canvas's size and
// where the picture is drawn on it at its own size, so that the framed rectangle lands at
// (2, 2). Each quotient is taken in 64-bit reals from the 32-bit scale and truncated toward
// zero, which is what makes a scale a hair above 0.4 give 498 and not 499.
//
// `empty` is set when the rectangle has no area (an edge dragged past the opposite one, or a
// picture that did not load): the part is then white, of the computed size but at least 1 x 1,
// and the picture is not drawn. `too_large` is set when the part would be larger than a
// picture the program holds (picture_size_taken): a frame dragged far beyond the picture. No
// such part is made; its size is never cut down, so a part is always what was framed.
struct CropPlacement {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool empty = false;
    bool too_large = false;
    friend bool operator==(const CropPlacement&, const CropPlacement&) = default;
};
CropPlacement crop_placement(Point top_left, Point bottom_right, float scale);

}  // namespace varudo
