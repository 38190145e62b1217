#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_types.h"

// The reference fill of the mask tests, benchmarks and fuzzers: triangles filled one at a time
// down their two edges, straight from their definition. The module fills regions with
// Region_Fill (masks/triangle_fill.h), row by row, and is checked against this bit for bit;
// nothing in the module calls it. The mask format and the rounding of corners are those of
// masks/triangle_fill.h.

// Fills the n - 2 triangles of the strip points[0..n-1] with value: every new point replaces
// the oldest one held. Each triangle covers rows top.y up to but not including bottom.y and,
// in each, the columns from its left edge's column up to but not including its right edge's,
// so triangles sharing an edge meet along it without gap or overlap. Nothing happens for a
// null mask or one of another format, or for n < 3. The fill clips nothing: a triangle with a
// corner that does not round into the mask's area (0 .. width, 0 .. height, its right and
// bottom edges included) is skipped as a whole rather than written past the mask.
void fill_triangle_strip(const VX_Shared_Image& mask,
                         std::uint8_t value,
                         std::int32_t n,
                         const VX_Point* points) noexcept;

// What a caller hands through the host's triangulation to triangle_to_mask.
struct Mask_Fill_Target {
    std::uint8_t value;
    const VX_Shared_Image* mask;
};

// The host's triangle callback: fills the triangle a, b, c into the target (a Mask_Fill_Target).
void triangle_to_mask(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user);
