#include <bit>
#include <gtest/gtest.h>

#include "pixels/hatch_pattern.h"
#include "pixels/pixel_policies.h"

namespace {

// Whether pixel i of a row of that hatch is inverted.
bool picks(const Hatch_Paint::Row& row, std::int64_t i) {
    return hatch_bit(row.mask, row.origin + static_cast<std::uint32_t>(i));
}

TEST(Hatch_Pattern, each_row_marks_one_column_of_either_diagonal_mirrored_about_the_middle) {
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

// Through the phase of a stored image, whose pattern columns and rows are its device ones.
TEST(Hatch_Pattern, marks_both_diagonals_on_every_device_row) {
    struct Case {
        std::int32_t y, first, second;
    };
    const Case cases[] = {{0, 0, 31},   {5, 5, 26},         {15, 15, 16},      {16, 15, 16},
                          {32, 0, 31},  {-1, 0, 31},        {-27, 5, 26},      {31, 0, 31},
                          {-32, 0, 31}, {INT32_MIN, 0, 31}, {INT32_MAX, 0, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const Hatch_Paint::Row row = Hatch_Paint::stored_at({-96, c.y, 0.0f}).row(0);
        for (std::int32_t x = -96; x < 96; ++x)
            EXPECT_EQ(picks(row, x + 96), (x & 31) == c.first || (x & 31) == c.second) << x;
        EXPECT_TRUE(picks(Hatch_Paint::stored_at({INT32_MIN + c.first, c.y, 0.0f}).row(0), 0));
    }
}

// Forwarded runs count pattern columns from x - 1: on device row 0 the hatch falls on x mod 32
// = 0 and 1, one column right of a stored image's 31 and 0.
TEST(Hatch_Pattern, forwarded_phase_sits_one_column_left_of_the_stored_one) {
    EXPECT_EQ(forwarded_column_offset, -1);
    for (const VX_DCI_Point start : {VX_DCI_Point{0, 0, 0.0f}, VX_DCI_Point{-37, 64, 0.0f},
                                     VX_DCI_Point{INT32_MIN, INT32_MAX, 0.0f}}) {
        SCOPED_TRACE(start.x);
        const Hatch_Paint stored = Hatch_Paint::stored_at(start);
        const Hatch_Paint forwarded = Hatch_Paint::forwarded_at(start);
        for (std::int64_t k = 0; k < 40; ++k)
            for (std::int64_t i = 1; i < 70; ++i)
                EXPECT_EQ(picks(forwarded.row(k), i), picks(stored.row(k), i - 1))
                        << k << ", " << i;
    }
    const Hatch_Paint::Row row0 = Hatch_Paint::forwarded_at({0, 0, 0.0f}).row(0);
    EXPECT_TRUE(picks(row0, 0));
    EXPECT_TRUE(picks(row0, 1));
    EXPECT_FALSE(picks(row0, 31));
}

// A part cut from anywhere in an image keeps every pixel on its pattern pixel.
TEST(Hatch_Pattern, a_cut_keeps_every_pixel_on_its_pattern_pixel) {
    const Hatch_Paint whole = Hatch_Paint::stored_at({-5, 3, 0.0f});
    for (std::int64_t rows = -40; rows <= 40; rows += 7)
        for (std::int64_t columns = -40; columns <= 40; columns += 3) {
            const Hatch_Paint part = whole.cut(rows, columns);
            for (std::int64_t k = 0; k < 33; ++k)
                for (std::int64_t i = 0; i < 33; ++i)
                    ASSERT_EQ(picks(part.row(k), i), picks(whole.row(k + rows), i + columns))
                            << rows << ", " << columns << ": " << k << ", " << i;
        }
}

} // namespace
