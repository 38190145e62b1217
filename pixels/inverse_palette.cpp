#include "pixels/inverse_palette.h"

namespace {

std::uint32_t squared_distance(const VX_RGB32& a, const VX_RGB32& b) noexcept {
    const std::int32_t d0 = std::int32_t{a.red} - std::int32_t{b.red};
    const std::int32_t d1 = std::int32_t{a.green} - std::int32_t{b.green};
    const std::int32_t d2 = std::int32_t{a.blue} - std::int32_t{b.blue};
    // At most 3 x 255 x 255: the sum of squares cannot overflow either type.
    return static_cast<std::uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

VX_RGB32 complemented(const VX_RGB32& colour) noexcept {
    return {static_cast<std::uint8_t>(255 - colour.red),
            static_cast<std::uint8_t>(255 - colour.green),
            static_cast<std::uint8_t>(255 - colour.blue), colour.alpha};
}

} // namespace

std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 colour) noexcept {
    std::uint32_t best_distance = 0xFFFFFFFFu;
    std::uint8_t best_index = 255;
    // No early exit on a distance of 0: it is never beaten, so the first one found stays.
    for (std::int32_t k = 0; k < VX_Palette_Data::entry_count; ++k) {
        const std::uint32_t distance = squared_distance(palette.entries[k].color, colour);
        if (distance < best_distance) {
            best_distance = distance;
            best_index = static_cast<std::uint8_t>(k);
        }
    }
    return best_index;
}

void fill_inverse_index(Inverse_Index& table, const VX_Palette_Data* palette) noexcept {
    for (std::int32_t k = 0; k < VX_Palette_Data::entry_count; ++k) {
        // A host palette always holds its entries, so the build can read every one.
        table[k] =
                palette != nullptr
                        ? nearest_palette_index(*palette, complemented(palette->entries[k].color))
                        : static_cast<std::uint8_t>(k);
    }
}
