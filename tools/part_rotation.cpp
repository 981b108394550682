#include "tools/part_rotation.h"

#include <cmath>

namespace varudo {

namespace {
constexpr double kTolerance = 0.0000001;
}  // namespace

PartTurn next_part_turn(float angle, float delta) {
    PartTurn turn;
    turn.angle = float(double(angle) + double(delta));
    // One full turn off, computed afresh from the stored angle and the delta.
    if (double(turn.angle) - 360.0 > kTolerance) turn.angle = float(double(angle) + double(delta) - 360.0);
    // std::fmod keeps the sign of the sum, as the remainder must.
    turn.quarter_turn = std::fabs(std::fmod(double(turn.angle), 90.0)) <= kTolerance;
    return turn;
}

}  // namespace varudo
