#pragma once

#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_types.h"

// Host contour sets as tests and benchmarks draw them.

// One contour a list of corners; by the odd-even rule a contour inside another is a hole.
// Null when the host cannot allocate.
VX_Contour_Set contour_set(const std::vector<std::vector<VX_Point>>& contours);

// The rectangle with corners (x0, y0) and (x1, y1).
VX_Contour_Set rectangle_region(float x0, float y0, float x1, float y1);
