/*
 * Turns a split kind into a grid and the grid into pixel rectangles, working out columns from the
 * width and rows from the height independently.
 */
#include "tools/split_geometry.h"

namespace varudo {

namespace {

// Where cell i (from 0) of n along a side of `length` pixels starts.
std::int32_t offset_of(int i, int n, std::int32_t length) {
    if (i == 0) return 0;
    if (i == 1) return std::int32_t(double(length) / n);
    // Index 2 occurs only when n is 3, so the divisor is fixed; a fourth column or row would land
    // on the third one's offset.
    return std::int32_t(double(length) / 3 * 2);
}

std::int32_t size_of(int n, std::int32_t length) { return n == 1 ? length : std::int32_t(double(length) / n); }

}  // namespace

SplitGrid grid_of(SplitKind kind) {
    switch (kind) {
    case SplitKind::halves_stacked: return {1, 2};
    case SplitKind::halves_side_by_side: return {2, 1};
    case SplitKind::quarters: return {2, 2};
    case SplitKind::sixths: return {2, 3};
    case SplitKind::ninths: return {3, 3};
    }
    // Reached only by a value outside the enumerators, which then yields one part covering the
    // full width and height.
    return {1, 1};
}

std::vector<QRect> split_rectangles(SplitKind kind, std::int32_t width, std::int32_t height) {
    const SplitGrid grid = grid_of(kind);
    const std::int32_t pw = size_of(grid.columns, width);
    const std::int32_t ph = size_of(grid.rows, height);
    std::vector<QRect> parts;
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            parts.emplace_back(offset_of(column, grid.columns, width), offset_of(row, grid.rows, height), pw, ph);
        }
    }
    return parts;
}

}  // namespace varudo
