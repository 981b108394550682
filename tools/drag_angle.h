#pragma once
// The angles of a drag rotation, from the pointer's offset (dx, dy) from the press point, in
// canvas pixels with y running downward. θ = atan(dy / dx) × 180 / 3.1415926535 in 64-bit
// reals; each angle is summed in 64-bit reals and kept as a 32-bit real.
namespace varudo {

// The direction from the pointer to the press point, clockwise on screen from the rightward
// direction, from 0 up to 360 (not included): the angle shown during the drag. On the press
// point itself it is 90.
float shown_drag_angle(int dx, int dy);

// The direction from the press point to the pointer, clockwise on screen from the rightward
// direction, above 0 and up to 360: the turn given to the part on release. θ is first kept as
// a 32-bit real. A release on the press point turns nothing; there it is 0.
float release_drag_angle(int dx, int dy);

// The guide line whose diagonal joins the press point and the pointer.
enum class DragBand { rising, falling };
DragBand drag_band(int dx, int dy);

}  // namespace varudo
