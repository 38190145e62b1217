// Images that reach no colour buffer are filtered here and handed downstream as one-row runs.
//
// Forwarded runs count pattern columns from x - 1, buffered images from x. Both are what the
// host has always drawn, so the two hatches sit one column apart on purpose: callers may rely
// on either.
#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "module/image_filter_renderer.h"
#include "pixels/image_walk.h"
#include "pixels/pixel_policies.h"

namespace {

using VX_Actions::Draw_DCI_Index8_Image;
using VX_Actions::Draw_DCI_RGB32_Image;

// Null when there is no downstream, or when its action is absent: then there is nothing to
// forward to, and the writer returns before it reads a pixel.
template <std::int32_t Action>
const VX_Renderer_Data* forwarding_downstream(const VX_Renderer_Data* downstream) {
    if (downstream == nullptr || !vx_action_callable<Action>(downstream->action_table[Action]))
        return nullptr;
    return downstream;
}

template <class Pixel>
using Scratch_Row = Pixel[scratch_row_pixels];

std::uint32_t forwarding_column_origin(const VX_DCI_Point& start) {
    return static_cast<std::uint32_t>(start.x) - 1u;
}

// The switch "ORVA Magic color", read afresh on every call. Absent, it is on. An option whose
// value the host could not allocate holds no bool either, and counts as absent.
bool magic_color_switch(const VX_Option_Table& table) {
    const VX_Option* option = table.find("ORVA Magic color");
    if (option == nullptr || option->value() == nullptr)
        return true;
    return option->value()->bool_value();
}

} // namespace

// Null arguments (no rendition, no corner points or no pixels) draw nothing: there is no
// draw mode to choose by, no rectangle, or nothing to read.
void Image_Filter_Renderer::draw_rgb32_forwarded(VX_Renderer_Data* receiver,
                                                 const VX_Rendition* rendition,
                                                 const VX_DCI_Point* start,
                                                 const VX_DCI_Point* end,
                                                 std::int32_t row_bytes,
                                                 const VX_RGB32* pixels,
                                                 std::int32_t,
                                                 const VX_Packing*) {
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    if (rendition->draw_mode == VX_Rendition::plain_draw_mode)
        renderer.forward_rgb32_runs(rendition, *start, *end, row_bytes, pixels);
    else
        renderer.forward_rgb32_runs_hatched(rendition, *start, *end, row_bytes, pixels);
}

void Image_Filter_Renderer::draw_index8_forwarded(VX_Renderer_Data* receiver,
                                                  const VX_Rendition* rendition,
                                                  const VX_DCI_Point* start,
                                                  const VX_DCI_Point* end,
                                                  std::int32_t row_bytes,
                                                  const std::uint8_t* pixels) {
    if (!image_call_complete(receiver, rendition, start, end, pixels))
        return;
    auto& renderer = static_cast<Image_Filter_Renderer&>(*receiver);
    // Before the draw mode is looked at: a plain image builds the table too.
    if (!renderer.inverse_ready)
        renderer.build_inverse_index();
    const bool magic_color_on = magic_color_switch(renderer.option_table);
    if (rendition->draw_mode != VX_Rendition::plain_draw_mode) {
        renderer.forward_index8_runs_hatched(rendition, *start, *end, row_bytes, pixels);
    } else if (magic_color_on) {
        renderer.forward_index8_runs(rendition, *start, *end, row_bytes, pixels);
    } else if (renderer.downstream != nullptr) {
        // The switch off lets a plain image through whole, transparent pixels included.
        vx_call_action<Draw_DCI_Index8_Image>(*renderer.downstream, rendition, start, end,
                                              row_bytes, pixels);
    }
}

void Image_Filter_Renderer::forward_index8_runs(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    const VX_Renderer_Data* target = forwarding_downstream<Draw_DCI_Index8_Image>(downstream);
    if (target == nullptr)
        return;
    No_Mask clip;
    walk_image(Image_Rect{start, end},
               Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index), Plain_Paint{},
               clip, Run_Target<std::uint8_t, false>(*target, rendition, start.x, nullptr));
}

void Image_Filter_Renderer::forward_index8_runs_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels) {
    const VX_Renderer_Data* target = forwarding_downstream<Draw_DCI_Index8_Image>(downstream);
    if (target == nullptr)
        return;
    Scratch_Row<std::uint8_t> scratch;
    No_Mask clip;
    walk_image(Image_Rect{start, end},
               Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index),
               Hatch_Paint(forwarding_column_origin(start)), clip,
               Run_Target<std::uint8_t, true>(*target, rendition, start.x, scratch));
}

void Image_Filter_Renderer::forward_rgb32_runs(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    const VX_Renderer_Data* target = forwarding_downstream<Draw_DCI_RGB32_Image>(downstream);
    if (target == nullptr)
        return;
    No_Mask clip;
    walk_image(Image_Rect{start, end}, Rgb32_Pixels(pixels, row_bytes), Plain_Paint{}, clip,
               Run_Target<VX_RGB32, false>(*target, rendition, start.x, nullptr));
}

void Image_Filter_Renderer::forward_rgb32_runs_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels) {
    const VX_Renderer_Data* target = forwarding_downstream<Draw_DCI_RGB32_Image>(downstream);
    if (target == nullptr)
        return;
    Scratch_Row<VX_RGB32> scratch;
    No_Mask clip;
    walk_image(Image_Rect{start, end}, Rgb32_Pixels(pixels, row_bytes),
               Hatch_Paint(forwarding_column_origin(start)), clip,
               Run_Target<VX_RGB32, true>(*target, rendition, start.x, scratch));
}
