#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/contract/vx_image.h"
#include "host/contract/vx_types.h"

// Test helpers for 1-bit masks: pictures and a plain reference fill.

// A width x height field of bits, top row first, one byte per pixel (0 or 1).
struct Bit_Grid {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    Bit_Grid() = default;
    Bit_Grid(std::int32_t w, std::int32_t h, bool value = false);
    std::uint8_t& at(std::int32_t x, std::int32_t y);
    std::uint8_t at(std::int32_t x, std::int32_t y) const;
    friend bool operator==(const Bit_Grid&, const Bit_Grid&) = default;
};

// A new host mask of format 0 with every byte, row padding included, set to fill.
VX_Shared_Image new_mask(std::int32_t width, std::int32_t height, std::uint8_t fill);

// The mask's bits 0..width-1 of every row, read pixel by pixel through rows[y].
Bit_Grid read_mask(const VX_Image_Data& mask);

// True when every bit of every row beyond width (the padding up to row_bytes) equals value.
bool padding_is(const VX_Image_Data& mask, bool value);

// '#' for a set bit, '.' for a clear one, one string per row from row 0.
std::string picture(const Bit_Grid& grid);

// Compares the top-left corner of the mask with a picture ('#' set, '.' clear), printing both
// on a mismatch.
::testing::AssertionResult expect_mask(const VX_Image_Data& mask,
                                       std::initializer_list<const char*> rows);

// The triangle fill written from its net effect, one pixel at a time: corners rounded to
// nearest (ties to even); rows top.y up to but not including bottom.y; in each row the columns
// from the left edge's column up to but not including the right edge's, an edge with upper
// end (xu, yu) sitting at floor(xu + 1/2 + (y - yu) * step / 65536) with step the 16.16
// slope truncated toward zero. A corner that does not round into the grid's area (0 .. width,
// 0 .. height, its right and bottom edges included) fills nothing.
void reference_fill_triangle(
        Bit_Grid& grid, const VX_Point& a, const VX_Point& b, const VX_Point& c, bool value);
