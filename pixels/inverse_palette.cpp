#include "pixels/inverse_palette.h"

#include "host/contract/vx_option.h"

#include "module/filter_option_set.h"
#include "module/image_filter_renderer.h"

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

// The identity: what an inverted pixel becomes while there is no palette to invert against.
void fill_identity(std::uint8_t (&table)[256]) noexcept {
    for (std::uint32_t k = 0; k < 256; ++k)
        table[k] = static_cast<std::uint8_t>(k);
}

} // namespace

std::uint8_t nearest_palette_index(VX_RGB32 colour, VX_Palette palette) {
    std::uint32_t best_distance = 0xFFFFFFFFu;
    std::uint8_t best_index = 255;
    if (const VX_Palette_Data* data = palette.get()) {
        // No early exit on a distance of 0: it is never beaten, so the first one found stays.
        for (std::int32_t k = 0; k < VX_Palette_Data::entry_count; ++k) {
            const std::uint32_t distance = squared_distance(data->entries[k].color, colour);
            if (distance < best_distance) {
                best_distance = distance;
                best_index = static_cast<std::uint8_t>(k);
            }
        }
    }
    palette.release();
    return best_index;
}

void Image_Filter_Renderer::build_inverse_index() {
    const VX_Option_Value_Handle value = owner_option(owner, "Palette");
    const VX_Palette palette(value ? dynamic_cast<VX_Palette_Data*>(value->object_value())
                                   : nullptr);
    // Without a palette (no "Palette" option, or a value that holds none) every index stands
    // for itself, and inverse_ready stays false so that the next indexed image tries again:
    // the table is built as soon as a palette appears, not only at the next establishment.
    if (!palette) {
        fill_identity(inverse_index);
        return;
    }
    // A host palette always holds its 256 entries, so the build can read every one.
    for (std::int32_t k = 0; k < VX_Palette_Data::entry_count; ++k)
        inverse_index[k] = nearest_palette_index(complemented(palette->entries[k].color), palette);
    inverse_ready = true;
}
