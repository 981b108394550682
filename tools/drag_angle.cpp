/*
 * Chooses the quadrant from the signs of dx and dy and adds the half or whole turn that atan,
 * limited to -90 to 90, cannot give; dx = 0 is answered before the division.
 */
#include "tools/drag_angle.h"

#include <cmath>

namespace varudo {

namespace {
double theta(int dx, int dy) { return std::atan(double(dy) / double(dx)) * 180.0 / 3.1415926535; }
}  // namespace

float shown_drag_angle(int dx, int dy) {
    if (dx == 0) return dy > 0 ? 270.0f : 90.0f;
    if (dx > 0) return dy == 0 ? 180.0f : float(theta(dx, dy) + 180.0);
    if (dy == 0) return 0.0f;
    return dy > 0 ? float(theta(dx, dy) + 360.0) : float(theta(dx, dy));
}

// For (-10, 10) θ is about -45, giving 135 here and 315 in shown_drag_angle.
float release_drag_angle(int dx, int dy) {
    if (dx == 0) return dy > 0 ? 90.0f : dy < 0 ? 270.0f : 0.0f;
    const double t = double(float(theta(dx, dy)));
    if (dx > 0) {
        if (dy == 0) return 360.0f;
        return dy > 0 ? float(t) : float(t + 360.0);
    }
    return dy == 0 ? 180.0f : float(t + 180.0);
}

DragBand drag_band(int dx, int dy) {
    if (dx > 0) return dy > 0 ? DragBand::falling : DragBand::rising;
    return dy > 0 ? DragBand::rising : DragBand::falling;
}

}  // namespace varudo
