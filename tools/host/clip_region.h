#pragma once

#include <cstdint>
#include <vector>

#include "host/contract/vx_contour.h"

#include "arguments.h"

// The host object of a clip region given in picture coordinates, in the device coordinates of
// a window window_height rows high: device y grows upwards, and a corner at picture y lies on
// device edge window_height - y. Throws Input_Error when memory runs out.
VX_Contour_Set device_clip_region(std::int32_t window_height, const std::vector<Contour>& contours);
