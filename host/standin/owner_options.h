#pragma once

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_types.h"

namespace vx_standin {

// Gives owner the two options a chain of renderers reads from it: "Color System" (int) and,
// when palette is not null, "Palette" holding a copy of palette (the option keeps the copy
// alive). Options already there take the new values.
VX_API void
set_owner_colors(VX_Owner& owner, VX_Color_System color_system, const VX_Palette_Data* palette);

} // namespace vx_standin
