/*
 * Makes 1-bit masks, unpacks them into byte-per-pixel grids for comparing and printing, and
 * computes the triangle a mask fill can be checked against. read_mask, padding_is and expect_mask
 * read through one helper, so they agree on which bit belongs to which pixel. The reference fill
 * touches no mask: it writes into a Bit_Grid, which can be compared directly with the one
 * read_mask returns. Once its corners are rounded it uses only 64-bit integers with 16 fraction
 * bits.
 */
#include "tests/support/mask_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

Bit_Grid::Bit_Grid(std::int32_t w, std::int32_t h, bool value)
    : width(w), height(h),
      bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), value ? 1 : 0) {}

// Neither index is checked: an x equal to width lands on the first pixel of the next row.
std::uint8_t& Bit_Grid::at(std::int32_t x, std::int32_t y) {
    return bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
}

std::uint8_t Bit_Grid::at(std::int32_t x, std::int32_t y) const {
    return bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
}

VX_Shared_Image new_mask(std::int32_t width, std::int32_t height, std::uint8_t fill) {
    VX_Shared_Image mask(width, height, VX_Image_Format_Mask_1bit, 0, nullptr, false);
    for (std::int32_t y = 0; y < mask->height; ++y)
        std::memset(mask->rows[y], fill, static_cast<std::size_t>(mask->row_bytes));
    return mask;
}

namespace {

// The leftmost pixel is the high bit of its byte: x = 10 reads byte 1 with 0x80 >> 2 = 0x20. x has
// 64 bits because padding_is counts up to row_bytes * 8, which can pass the 32-bit range.
bool bit(const VX_Image_Data& mask, std::int64_t x, std::int32_t y) {
    return (mask.rows[y][x / 8] & (0x80 >> (x % 8))) != 0;
}

} // namespace

Bit_Grid read_mask(const VX_Image_Data& mask) {
    Bit_Grid grid(mask.width, mask.height);
    for (std::int32_t y = 0; y < mask.height; ++y)
        for (std::int32_t x = 0; x < mask.width; ++x)
            grid.at(x, y) = bit(mask, x, y) ? 1 : 0;
    return grid;
}

bool padding_is(const VX_Image_Data& mask, bool value) {
    for (std::int32_t y = 0; y < mask.height; ++y)
        for (std::int64_t x = mask.width; x < std::int64_t{mask.row_bytes} * 8; ++x)
            if (bit(mask, x, y) != value)
                return false;
    return true;
}

std::string picture(const Bit_Grid& grid) {
    std::string text;
    for (std::int32_t y = 0; y < grid.height; ++y) {
        text += "  \"";
        for (std::int32_t x = 0; x < grid.width; ++x)
            text += grid.at(x, y) ? '#' : '.';
        text += "\"\n";
    }
    return text;
}

::testing::AssertionResult expect_mask(const VX_Image_Data& mask,
                                       std::initializer_list<const char*> rows) {
    const std::int32_t h = static_cast<std::int32_t>(rows.size());
    // The first row sets the width, so later rows need at least as many characters. An empty
    // picture is 0 x 0 and matches.
    const std::int32_t w = h == 0 ? 0 : static_cast<std::int32_t>(std::strlen(*rows.begin()));
    if (w > mask.width || h > mask.height)
        return ::testing::AssertionFailure() << "picture larger than the mask";
    Bit_Grid expected(w, h);
    Bit_Grid actual(w, h);
    std::int32_t y = 0;
    for (const char* row : rows) {
        for (std::int32_t x = 0; x < w; ++x) {
            expected.at(x, y) = row[x] == '#' ? 1 : 0;
            actual.at(x, y) = bit(mask, x, y) ? 1 : 0;
        }
        ++y;
    }
    if (expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected\n"
                                         << picture(expected) << "actual\n"
                                         << picture(actual);
}

namespace {

// Nearest integer, ties to the even one, written out rather than taken from the FPU.
std::int64_t round_half_even(float value) {
    const double v = value;
    double r = std::floor(v + 0.5);
    // The floor takes ties upwards, so an odd result steps back: 2.5 gives 3, then 2, while 3.5
    // gives 4 and stays.
    if (r - v == 0.5 && std::fmod(r, 2.0) != 0.0)
        r -= 1.0;
    return static_cast<std::int64_t>(r);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates toward zero, which is one too high for an inexact negative quotient: -1 /
    // 65536 gives 0 and becomes -1.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

struct Ref_Corner {
    std::int64_t x;
    std::int64_t y;
};

std::int64_t slope(std::int64_t dx, std::int64_t dy) {
    return dx * 65536 / dy; // C++ division truncates toward zero
}

std::int64_t fixed_x(const Ref_Corner& upper, std::int64_t rows_down, std::int64_t step) {
    // 32768 is the half pixel in 16.16: from x = 2 with step 21845, one row down is 185685, still
    // column 2.
    return upper.x * 65536 + 32768 + rows_down * step;
}

} // namespace

void reference_fill_triangle(
        Bit_Grid& grid, const VX_Point& a, const VX_Point& b, const VX_Point& c, bool value) {
    Ref_Corner corner[3];
    const VX_Point* in[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        // Tested before rounding, because converting a NaN, an infinity or a value beyond int64 to
        // an integer is undefined.
        if (!std::isfinite(in[i]->x) || !std::isfinite(in[i]->y) || std::fabs(in[i]->x) > 1e15f ||
            std::fabs(in[i]->y) > 1e15f)
            return;
        corner[i] = {round_half_even(in[i]->x), round_half_even(in[i]->y)};
        if (corner[i].x < 0 || corner[i].x > grid.width || corner[i].y < 0 ||
            corner[i].y > grid.height)
            return;
    }
    std::stable_sort(std::begin(corner), std::end(corner),
                     [](const Ref_Corner& p, const Ref_Corner& q) { return p.y < q.y; });
    const Ref_Corner top = corner[0], mid = corner[1], bottom = corner[2];
    if (bottom.y <= top.y)
        return;
    const std::int64_t long_step = slope(bottom.x - top.x, bottom.y - top.y);
    for (std::int64_t y = top.y; y < bottom.y; ++y) {
        const std::int64_t long_x = fixed_x(top, y - top.y, long_step);
        std::int64_t short_x;
        bool short_is_left;
        // A flat top skips this branch and a flat bottom skips the other, so neither slope divides
        // by zero. Corners (0,0), (4,0), (0,4) use only the lower branch and fill 4, 3, 2 and 1
        // pixels.
        if (y < mid.y) {
            const std::int64_t step = slope(mid.x - top.x, mid.y - top.y);
            short_x = fixed_x(top, y - top.y, step);
            // Both edges leave the top corner, so the smaller step lies left. Below mid they start
            // apart, so their positions on mid's row decide instead.
            short_is_left = step <= long_step;
        } else {
            const std::int64_t step = slope(bottom.x - mid.x, bottom.y - mid.y);
            short_x = fixed_x(mid, y - mid.y, step);
            short_is_left = fixed_x(mid, 0, step) < fixed_x(top, mid.y - top.y, long_step);
        }
        const std::int64_t left = floor_div(short_is_left ? short_x : long_x, 65536);
        const std::int64_t right = floor_div(short_is_left ? long_x : short_x, 65536);
        for (std::int64_t x = left; x < right; ++x)
            grid.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = value ? 1 : 0;
    }
}
