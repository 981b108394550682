#pragma once
// The rectangles of the equal splits of a W x H preview.
#include <QRect>
#include <cstdint>
#include <vector>

namespace varudo {

enum class SplitKind { halves_stacked, halves_side_by_side, quarters, sixths, ninths };

struct SplitGrid {
    int columns;
    int rows;
};

SplitGrid grid_of(SplitKind kind);

// The parts in order, row by row from the top, each row left to right; all of one size.
// A size or offset is the 64-bit real quotient W / c (or H / r) truncated, and the third
// column's offset trunc(W / 3 * 2), so for W = 101 the columns start at 0, 33 and 67 and the
// pixel columns 66 and 100 belong to no part. A preview narrower than its columns gives parts
// 0 pixels wide.
std::vector<QRect> split_rectangles(SplitKind kind, std::int32_t width, std::int32_t height);

}  // namespace varudo
