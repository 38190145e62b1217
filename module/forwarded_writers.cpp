// Images that reach no colour buffer are filtered here and forwarded downstream as one-row
// runs. Each writer plans the call once (plan_forward) and delivers the plan.
#include <optional>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "module/filter_option_set.h"
#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"

namespace {

// The hatch phase of a forwarded image drawn in rendition's mode: none in the plain mode.
std::optional<Hatch_Paint> forwarded_hatch(const VX_Rendition& rendition,
                                           const VX_DCI_Point& start) noexcept {
    if (rendition.draw_mode == VX_Rendition::plain_draw_mode)
        return std::nullopt;
    return Hatch_Paint::forwarded_at(start);
}

} // namespace

// The handlers take the writers' path themselves (forward_image), not through a writer: a
// writer is a call of its own that the compiler keeps out of line.
//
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
        renderer.forward_image(rendition, {*start, *end}, Rgb32_Pixels(pixels, row_bytes),
                               forwarded_hatch(*rendition, *start));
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
        if (rendition->draw_mode != VX_Rendition::plain_draw_mode ||
            Filter_Option_Set::magic_color_switch(renderer.option_table)) {
            renderer.forward_image(rendition, {*start, *end}, renderer.indexed(pixels, row_bytes),
                                   forwarded_hatch(*rendition, *start));
        } else if (renderer.downstream != nullptr) {
            // The switch off hands a plain image on whole, transparent pixels included.
            vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(*renderer.downstream, rendition,
                                                              start, end, row_bytes, pixels);
        }
    });
}

void Image_Filter_Renderer::forward_index8_runs(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    forward_image(rendition, {start, end}, indexed(pixels, row_bytes), std::nullopt);
}

void Image_Filter_Renderer::forward_index8_runs_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels) {
    forward_image(rendition, {start, end}, indexed(pixels, row_bytes),
                  Hatch_Paint::forwarded_at(start));
}

void Image_Filter_Renderer::forward_rgb32_runs(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    forward_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), std::nullopt);
}

void Image_Filter_Renderer::forward_rgb32_runs_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels) {
    forward_image(rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes),
                  Hatch_Paint::forwarded_at(start));
}
