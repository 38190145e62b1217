#include "host/standin/palette_match.h"

#include "host/contract/vx_option.h"

namespace vx_standin {

const VX_Palette_Data* owner_palette(const VX_Owner* owner) {
    if (owner == nullptr)
        return nullptr;
    const VX_Option* option = owner->option_table.find("Palette");
    if (option == nullptr || option->value() == nullptr)
        return nullptr;
    return dynamic_cast<const VX_Palette_Data*>(option->value()->object_value());
}

std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 color) {
    std::int32_t best = 0;
    std::int32_t best_distance = -1;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i) {
        const VX_RGB32 entry = palette.entries[i].color;
        const std::int32_t dr = entry.red - color.red;
        const std::int32_t dg = entry.green - color.green;
        const std::int32_t db = entry.blue - color.blue;
        const std::int32_t distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace vx_standin
