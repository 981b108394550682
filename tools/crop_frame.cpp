#include "crop_frame.h"

#include <algorithm>
#include <cmath>

#include "platform/bmp.h"
#include "platform/text_number.h"

namespace varudo {

namespace {

// Pointer positions arrive as integers; the differences are taken in 64-bit reals so that
// positions far beyond the canvas cannot overflow.
int sum(double a, double b) { return truncate_to_int(a + b); }

// "Right of" and "below" as the frame decides them: by more than a hair.
bool beyond(int value, int anchor) { return double(value) - double(anchor) > 0.0000001; }

// The lines written in the window's order, each taking its length from the one before it.
CropFrame frame_of(int left, int top, int right_line, int bottom_line, int width, int height) {
    CropFrame frame;
    frame.top = {left, top, width};
    frame.bottom = {left, bottom_line, frame.top.length};
    frame.left = {left, top, height};
    frame.right = {right_line, top, frame.left.length};
    return frame;
}

struct Span {
    int start;
    int end_line;
    int length;
};

// The vertical span of a new frame and of a corner drag alike.
Span vertical_span(int y, int ay) {
    if (beyond(y, ay)) return {ay, y, sum(y, -double(ay))};
    return {y, ay, sum(ay, -double(y))};
}

}  // namespace

CropFrame crop_frame_design() {
    CropFrame frame;
    frame.top = {25, 8, 100};
    frame.bottom = {16, 389, 100};
    frame.left = {8, 8, 376};
    frame.right = {141, 24, 376};
    return frame;
}

CropFrame crop_frame_from_anchor(int x, int y, int ax, int ay) {
    const Span across =
        beyond(x, ax) ? Span{ax, sum(x, -2), sum(x, -double(ax))} : Span{x, sum(ax, -2), sum(ax, -double(x))};
    const Span down = vertical_span(y, ay);
    return frame_of(across.start, down.start, across.end_line, down.end_line, across.length, down.length);
}

CropFrame crop_frame_from_corner(int x, int y, int ax, int ay) {
    // Dragged to the right of the corner, the right line follows two pixels left of the
    // pointer; to its left, the corner is the right line itself and stays put.
    const Span across =
        beyond(x, ax) ? Span{ax, sum(x, -2), sum(x, -double(ax))} : Span{x, ax, sum(double(ax) - double(x), 2)};
    const Span down = vertical_span(y, ay);
    return frame_of(across.start, down.start, across.end_line, down.end_line, across.length, down.length);
}

Point crop_opposite_corner(const CropFrame& frame, CropHandle handle) {
    switch (handle) {
    case CropHandle::top_left: return {frame.right.left, frame.bottom.top};
    case CropHandle::top_right: return {frame.left.left, frame.bottom.top};
    case CropHandle::bottom_left: return {frame.right.left, frame.top.top};
    case CropHandle::bottom_right: return {frame.left.left, frame.top.top};
    default: return {};
    }
}

CropFrame crop_frame_dragged(const CropFrame& frame, CropHandle handle, int x, int y) {
    CropFrame f = frame;
    switch (handle) {
    case CropHandle::top_left:
    case CropHandle::top_right:
    case CropHandle::bottom_left:
    case CropHandle::bottom_right: {
        const Point corner = crop_opposite_corner(frame, handle);
        return crop_frame_from_corner(x, y, corner.x, corner.y);
    }
    // An edge follows the pointer exactly, the right line included, and is never turned
    // around: pulled past the opposite edge it leaves a negative length.
    case CropHandle::top_middle:
        f.top.top = y;
        f.left.top = y;
        f.left.length = sum(f.bottom.top, -double(y));
        f.right.top = y;
        f.right.length = f.left.length;
        return f;
    case CropHandle::bottom_middle:
        f.bottom.top = y;
        f.left.length = sum(y, -double(f.top.top));
        f.right.length = f.left.length;
        return f;
    case CropHandle::middle_left:
        f.left.left = x;
        f.top.left = x;
        f.top.length = sum(double(f.right.left) - double(x), 2);
        f.bottom.length = f.top.length;
        f.bottom.left = x;
        return f;
    case CropHandle::middle_right:
        f.right.left = x;
        f.top.length = sum(double(x) - double(f.left.left), 2);
        f.bottom.length = f.top.length;
        return f;
    default: return f;
    }
}

std::array<Point, 8> crop_handle_places(const CropFrame& frame) {
    const double top_left = frame.top.left;
    const double top_width = frame.top.length;
    const double side_top = frame.left.top;
    const double side_height = frame.left.length;
    const int left_column = truncate_to_int(top_left - 5);
    const int middle_column = truncate_to_int(top_left + (top_width - 5) / 2);
    const int right_column = truncate_to_int(double(frame.right.left) + 1);
    const int top_row = truncate_to_int(double(frame.top.top) - 5);
    const int middle_row = truncate_to_int(side_top + (side_height - 5) / 2);
    const int bottom_row = truncate_to_int(side_top + side_height + 1);
    return {{
        {left_column, top_row},       // 左上
        {middle_column, top_row},     // 上中
        {right_column, top_row},      // 右上
        {left_column, middle_row},    // 左中
        {right_column, middle_row},   // 右中
        {left_column, bottom_row},    // 左下
        {middle_column, bottom_row},  // 下中
        {right_column, bottom_row},   // 右下
    }};
}

Point crop_top_left_of(const CropFrame& frame) { return {frame.left.left, frame.top.top}; }
Point crop_bottom_right_of(const CropFrame& frame) { return {frame.right.left, frame.bottom.top}; }

CropCanvas crop_canvas_for(int picture_width, int picture_height) {
    CropCanvas canvas;
    const double w = picture_width;
    const double h = picture_height;
    canvas.scale = float(kCropCanvasHeight / h);
    const double width = w * kCropCanvasHeight / h;
    if (width > kCropCanvasMaxWidth) {
        canvas.scale = float(kCropCanvasMaxWidth / w);
        canvas.width = kCropCanvasMaxWidth;
        canvas.picture_height = std::max(1, truncate_to_int(h * kCropCanvasMaxWidth / w));
        return canvas;
    }
    canvas.width = std::max(1, truncate_to_int(width));
    return canvas;
}

CropPlacement crop_placement(Point top_left, Point bottom_right, float scale) {
    const double s = scale;
    CropPlacement p;
    p.height = truncate_to_int((double(bottom_right.y) - double(top_left.y)) / s + 4);
    p.width = truncate_to_int((double(bottom_right.x) - double(top_left.x)) / s + 4);
    p.left = truncate_to_int(2 - double(top_left.x) / s);
    p.top = truncate_to_int(2 - double(top_left.y) / s);
    if (p.width < 1 || p.height < 1) {
        p.empty = true;
        p.width = std::max(p.width, 1);
        p.height = std::max(p.height, 1);
    }
    p.too_large = !picture_size_taken(p.width, p.height);
    return p;
}

}  // namespace varudo
