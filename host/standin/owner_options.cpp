#include "host/standin/owner_options.h"

#include "host/contract/vx_option.h"

namespace vx_standin {

void set_owner_colors(VX_Owner& owner,
                      VX_Color_System color_system,
                      const VX_Palette_Data* palette) {
    owner.option_table.add(VX_Option("Color System", VX_Option_Enum::local, color_system));
    if (palette == nullptr)
        return;
    // Held by a handle until the option has taken its own reference, so a failed add cannot
    // leak the copy.
    const VX_Palette copy(palette->clone());
    if (copy)
        owner.option_table.add(VX_Option("Palette", VX_Option_Enum::local,
                                         static_cast<VX_Counted_Object*>(copy.get())));
}

} // namespace vx_standin
