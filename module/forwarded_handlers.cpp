// The handlers of images that reach no colour buffer: each hands the image to the plain or the
// hatched writer, which forwards what survives downstream as one-row runs.
#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "module/filter_option_set.h"
#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"
#include "module/image_writers.h"

// Null arguments (no rendition, no corner points or no pixels) draw nothing: there is no
// draw mode to choose by, no rectangle, or nothing to read. A downstream that throws ends the
// image at that run.
void Image_Filter_Renderer::draw_rgb32_forwarded(VX_Renderer_Data* receiver,
                                                 const VX_Rendition* rendition,
                                                 const VX_DCI_Point* start,
                                                 const VX_DCI_Point* end,
                                                 std::int32_t row_bytes,
                                                 const VX_RGB32* pixels,
                                                 std::int32_t,
                                                 const VX_Packing*) noexcept {
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    at_host_boundary([&] {
        if (rendition->draw_mode == VX_Rendition::plain_draw_mode)
            renderer.forward_rgb32_runs(rendition, *start, *end, row_bytes, pixels);
        else
            renderer.forward_rgb32_runs_hatched(rendition, *start, *end, row_bytes, pixels);
    });
}

void Image_Filter_Renderer::draw_index8_forwarded(VX_Renderer_Data* receiver,
                                                  const VX_Rendition* rendition,
                                                  const VX_DCI_Point* start,
                                                  const VX_DCI_Point* end,
                                                  std::int32_t row_bytes,
                                                  const std::uint8_t* pixels) noexcept {
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    at_host_boundary([&] {
        // Before the draw mode is looked at: a plain image builds the table too.
        if (!renderer.inverse_ready)
            renderer.build_inverse_index();
        // Only a plain image asks for the switch: a hatched one is forwarded as runs either way.
        if (rendition->draw_mode != VX_Rendition::plain_draw_mode) {
            renderer.forward_index8_runs_hatched(rendition, *start, *end, row_bytes, pixels);
        } else if (Filter_Option_Set::magic_color_switch(renderer.option_table)) {
            renderer.forward_index8_runs(rendition, *start, *end, row_bytes, pixels);
        } else if (renderer.downstream != nullptr) {
            // The switch off hands a plain image on whole, transparent pixels included.
            vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(*renderer.downstream, rendition,
                                                              start, end, row_bytes, pixels);
        }
    });
}
