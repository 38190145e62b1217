#include "host/contract/vx_option.h"

#include "module/filter_option_set.h"
#include "module/image_filter_renderer.h"
#include "pixels/inverse_palette.h"

void Image_Filter_Renderer::build_inverse_index() {
    const VX_Option_Value_Handle value = owner_option(owner, "Palette");
    const VX_Palette palette(value ? dynamic_cast<VX_Palette_Data*>(value->object_value())
                                   : nullptr);
    fill_inverse_index(inverse_index, palette.get());
    // Without a palette (no "Palette" option, or a value that holds none) the table is not
    // ready, whatever an earlier build left, so that the next indexed image tries again: the
    // table is built as soon as a palette appears, not only at the next establishment.
    inverse_ready = static_cast<bool>(palette);
}
