#pragma once
// How a part's accumulated angle takes one more turn, and which road draws it.
//
// A part keeps its stored picture and the angle by which its canvas shows that picture
// turned. A turn adds its delta to that angle; a sum above 360 (by more than 1e-7) is brought
// back by one full turn, once, and nothing is added to a negative sum. When the sum is a
// multiple of 90 (within 1e-7) the stored picture itself is turned by the sum and the angle
// goes back to 0; otherwise the canvas shows the stored picture turned by the whole sum.
// Sums are formed in 64-bit reals and kept as 32-bit reals.
//
// Both roads turn a positive angle counterclockwise on screen, so that a sum that reaches a
// multiple of 90 goes on the way the turns before it went: typed 89, 90 and 91 turn alike.
namespace varudo {

struct PartTurn {
    float angle = 0.0f;         // the sum, stored as the part's angle before the road is taken
    bool quarter_turn = false;  // true: the stored picture is turned by `angle`, which then becomes 0
};

PartTurn next_part_turn(float angle, float delta);

}  // namespace varudo
