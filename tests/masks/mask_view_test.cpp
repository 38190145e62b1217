#include <cstdint>
#include <gtest/gtest.h>

#include "masks/mask_view.h"

namespace {

// A view of rows 2 .. 5 open, their runs the columns given; the bits are never read.
TEST(Mask_View, is_open_across_a_part_only_where_every_row_holds_its_columns) {
    const Pixel_Span runs[8] = {{0, 0}, {0, 0}, {4, 20}, {2, 20}, {4, 18}, {0, 30}, {0, 0}, {0, 0}};
    Mask_View view{{nullptr, 0}, 4, 32, 8, {2, 6}, runs, runs};
    struct Case {
        Pixel_Span columns;
        Pixel_Span rows;
        bool open;
    };
    // clang-format off
    const Case cases[] = {
        {{4, 18}, {2, 6}, true},   // the narrowest run, every open row
        {{4, 19}, {2, 6}, false},  // one column past row 4's run
        {{3, 18}, {2, 6}, false},  // one column before row 2's
        {{2, 20}, {3, 4}, true},   // one row, its run exactly
        {{4, 18}, {1, 6}, false},  // a row above the open rows
        {{4, 18}, {2, 7}, false},  // a row below them
        {{5, 5},  {2, 6}, false},  // no columns
        {{4, 18}, {3, 3}, false},  // no rows
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(view.open_across(c.columns, c.rows), c.open)
                << c.columns.first << ".." << c.columns.stop << " x " << c.rows.first << ".."
                << c.rows.stop;
    view.open_runs = nullptr;
    EXPECT_FALSE(view.open_across({4, 18}, {2, 6}));
}

} // namespace
