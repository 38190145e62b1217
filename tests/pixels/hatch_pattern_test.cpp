#include <bit>
#include <gtest/gtest.h>

#include "pixels/hatch_pattern.h"

namespace {

TEST(Hatch_Pattern, rows_hold_bits_r_and_31_minus_r) {
    struct Case {
        std::uint32_t row, mask;
    };
    const Case cases[] = {{0, 0x80000001u},  {1, 0x40000002u},  {7, 0x01000080u}, {15, 0x00018000u},
                          {16, 0x00018000u}, {30, 0x40000002u}, {31, 0x80000001u}};
    for (const Case& c : cases)
        EXPECT_EQ(hatch_pattern[c.row], c.mask) << c.row;
    for (std::uint32_t r = 0; r < 32; ++r) {
        EXPECT_EQ(std::popcount(hatch_pattern[r]), 2) << r;
        EXPECT_EQ(hatch_pattern[r], hatch_pattern[31 - r]) << r;
    }
}

TEST(Hatch_Pattern, marks_both_diagonals_on_every_device_row) {
    struct Case {
        std::int32_t y, first, second;
    };
    const Case cases[] = {{0, 0, 31},   {5, 5, 26},         {15, 15, 16},      {16, 15, 16},
                          {32, 0, 31},  {-1, 0, 31},        {-27, 5, 26},      {31, 0, 31},
                          {-32, 0, 31}, {INT32_MIN, 0, 31}, {INT32_MAX, 0, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        for (std::int32_t x = -96; x < 96; ++x)
            EXPECT_EQ(is_hatch_pixel(x, c.y), (x & 31) == c.first || (x & 31) == c.second) << x;
        EXPECT_EQ(is_hatch_pixel(INT32_MIN + c.first, c.y), true);
    }
}

} // namespace
