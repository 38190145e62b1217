#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_types.h"

// The index of the palette entry whose colour bytes 0-2 lie nearest to those of colour, by
// squared distance; alpha plays no part and the lowest index wins a tie. Takes the handle by
// value and releases it before returning. A null palette answers 255, the index a scan starts
// from, since no entry ever beats it.
std::uint8_t nearest_palette_index(VX_RGB32 colour, VX_Palette palette);
