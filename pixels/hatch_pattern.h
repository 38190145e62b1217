#pragma once

#include <array>
#include <cstdint>

// The 32 x 32 X that hatched images are overlaid with. Row r has bits r and 31 - r set (they
// never coincide, 31 being odd), so that, repeated over the device plane, the set bits draw
// both diagonals of every tile.
inline constexpr std::array<std::uint32_t, 32> hatch_pattern = [] {
    std::array<std::uint32_t, 32> rows{};
    for (std::uint32_t r = 0; r < 32; ++r)
        rows[r] = (1u << r) | (1u << (31u - r));
    return rows;
}();

// Whether the pixel on pattern column pattern_column of a row whose hatch_pattern row is
// row_mask is inverted. The remainder is the low five bits of the two's-complement value, so the
// pattern runs on unbroken through negative coordinates.
inline constexpr bool hatch_bit(std::uint32_t row_mask, std::uint32_t pattern_column) noexcept {
    return ((row_mask >> (pattern_column & 31u)) & 1u) != 0;
}
