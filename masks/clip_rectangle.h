#pragma once

#include <cstdint>
#include <optional>

#include "host/contract/vx_contour.h"

#include "masks/mask_view.h"

// The pixels that the mask of region in a width x height window would let through, when they
// follow from the region's points alone: its only contour is an axis-aligned rectangle, or
// every point of it lies on or beyond one edge of the window or on one horizontal or vertical
// line, so that nothing of it is inside.
// The restriction of a rectangle to the window (0 .. width, 0 .. height on pixel edges) is
// again a rectangle, and the fill leaves out every triangle's bottom row and right column, so
// the mask of the rectangle from (x0, y0) to (x1, y1) clears exactly columns rint(x0) ..
// rint(x1) - 1 of rows rint(y0) .. rint(y1) - 1, corners clamped to the window first, rint
// rounding to nearest with ties to even: a rectangle covering the window lets all of it
// through. Answers nothing for every other region, and for a window without pixels, which
// need a mask built.
std::optional<Clip_Rect>
clip_without_mask(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height);
