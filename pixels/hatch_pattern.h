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

// Both remainders are the low five bits of the two's-complement value, so the pattern runs on
// unbroken through negative coordinates; unsigned arithmetic keeps that defined for every
// int32, including a column origin one left of INT32_MIN.
inline constexpr std::uint32_t hatch_row_mask(std::int32_t device_row) noexcept {
    return hatch_pattern[static_cast<std::uint32_t>(device_row) & 31u];
}

inline constexpr bool hatch_bit(std::uint32_t row_mask, std::uint32_t pattern_column) noexcept {
    return ((row_mask >> (pattern_column & 31u)) & 1u) != 0;
}

// Whether the pixel of device row y whose pattern column is c is drawn inverted. Colour-buffer
// writers take a pixel's device column as its pattern column, forwarding writers one less.
inline constexpr bool is_hatch_pixel(std::int32_t pattern_column, std::int32_t y) noexcept {
    return hatch_bit(hatch_row_mask(y), static_cast<std::uint32_t>(pattern_column));
}
