#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_types.h"

using Inverse_Index = std::uint8_t[VX_Palette_Data::entry_count];

// The index of the entry of palette whose colour bytes 0-2 lie nearest to those of colour, by
// squared distance; alpha plays no part and the lowest index wins a tie. The arguments go in
// the order of the host's routine of the same name.
std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 colour) noexcept;

// Fills table with, for every index k, the index nearest to the complement of palette entry
// k's colour: what a hatch pixel of index k is drawn as. Without a palette every index stands
// for itself.
void fill_inverse_index(Inverse_Index& table, const VX_Palette_Data* palette) noexcept;
