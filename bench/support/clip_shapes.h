#pragma once

#include <cstdint>

#include "host/contract/vx_contour.h"

// Clip regions of a width x height window, as the masked benchmarks draw through them.
namespace writer_bench {

// The rectangle (0, 0)-(width, height): everything visible but the row and column the mask
// rule leaves out.
VX_Contour_Set window_region(std::int32_t width, std::int32_t height);

// A five-pointed star centred on the window whose area is that fraction of the window's
// (the star stays inside the window up to about 0.2 of a 16:9 one).
VX_Contour_Set star_region(std::int32_t width, std::int32_t height, double fraction);

// The window cut into strips `pitch` columns apart by slits one column wide: every row crosses
// several runs of the mask, so the masked row loops read it across nearly the whole window.
VX_Contour_Set strips_region(std::int32_t width, std::int32_t height, std::int32_t pitch);

} // namespace writer_bench
