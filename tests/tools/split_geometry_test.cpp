// The rectangles of the equal splits, for the odd sizes where truncation decides.
#include <gtest/gtest.h>

#include <QSet>

#include "tools/split_geometry.h"

using namespace varudo;

namespace {

// Checks the rectangles that a split cuts out of a picture by comparing them with a table of
// expected column starts, row starts and part sizes. Starts and sizes are listed apart because
// each is truncated on its own, so neighbouring parts need not touch. The second test collects the
// columns the parts cover and so finds the pixels that fall into those gaps.
struct Case {
    const char* name;
    SplitKind kind;
    int width, height;
    std::vector<int> lefts, tops;  // of the columns and the rows
    int part_width, part_height;
};

// At width 2 in three columns the starts are 0, trunc(2 / 3) = 0 and trunc(4 / 3) = 1 while the
// part width is 0, so empty rectangles are an expected result.
const Case kCases[] = {
    {"ninths of 101: the third column starts at trunc(202 / 3)",
     SplitKind::ninths,
     101,
     90,
     {0, 33, 67},
     {0, 30, 60},
     33,
     30},
    {"ninths of 102", SplitKind::ninths, 102, 99, {0, 34, 68}, {0, 33, 66}, 34, 33},
    {"stacked halves of 751", SplitKind::halves_stacked, 575, 751, {0}, {0, 375}, 575, 375},
    {"side-by-side halves of 751", SplitKind::halves_side_by_side, 751, 40, {0, 375}, {0}, 375, 40},
    {"quarters", SplitKind::quarters, 101, 751, {0, 50}, {0, 375}, 50, 375},
    {"sixths: 2 columns, 3 rows", SplitKind::sixths, 102, 101, {0, 51}, {0, 33, 67}, 51, 33},
    {"narrower than its columns", SplitKind::ninths, 2, 1, {0, 0, 1}, {0, 0, 0}, 0, 0},
    {"a large page", SplitKind::ninths, 2480, 3508, {0, 826, 1653}, {0, 1169, 2338}, 826, 1169},
};

TEST(SplitGeometry, PartsGoRowByRowWithTruncatedOffsets) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRect> parts = split_rectangles(c.kind, c.width, c.height);
        const SplitGrid grid = grid_of(c.kind);
        // The counts must agree before the loop indexes lefts and tops, so a mismatch ends the
        // test here.
        ASSERT_EQ(int(parts.size()), grid.columns * grid.rows);
        ASSERT_EQ(int(c.lefts.size()), grid.columns);
        ASSERT_EQ(int(c.tops.size()), grid.rows);
        for (int k = 0; k < int(parts.size()); ++k) {
            const int row = k / grid.columns, column = k % grid.columns;
            EXPECT_EQ(parts[size_t(k)],
                      QRect(c.lefts[size_t(column)], c.tops[size_t(row)], c.part_width, c.part_height))
                << "part " << k + 1;
        }
    }
}

TEST(SplitGeometry, WhichPixelsBelongToNoPart) {
    // 101 wide in ninths loses the columns 66 and 100; 102 wide loses none. 751 high in halves
    // loses the bottom row.
    auto covered_columns = [](int width) {
        QSet<int> columns;
        for (const QRect& r : split_rectangles(SplitKind::ninths, width, 9))
            for (int x = r.left(); x <= r.right(); ++x) columns.insert(x);
        return columns;
    };
    const QSet<int> of101 = covered_columns(101);
    EXPECT_EQ(of101.size(), 99);
    EXPECT_FALSE(of101.contains(66));
    EXPECT_FALSE(of101.contains(100));
    EXPECT_EQ(covered_columns(102).size(), 102);
    const auto halves = split_rectangles(SplitKind::halves_stacked, 10, 751);
    // The second half starts at 375 and is 375 high; QRect's bottom is inclusive, giving 749 and
    // leaving row 750 out.
    EXPECT_EQ(halves[1].bottom(), 749);
}

}  // namespace
