// Images stored straight into the downstream's colour buffer, masked or not. Each writer plans
// the call once (plan_store) and delivers the plan: stored, or handed on when the clip
// region's mask cannot be had.
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"

// Null arguments (no rendition, no corner points or no pixels) draw nothing. A mask build that
// fails or throws hands the image on before any pixel is stored.
void Image_Filter_Renderer::draw_rgb32_buffered(VX_Renderer_Data* receiver,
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
            renderer.write_rgb32(rendition, *start, *end, row_bytes, pixels);
        else
            renderer.write_rgb32_hatched(rendition, *start, *end, row_bytes, pixels, *start);
    });
}

void Image_Filter_Renderer::draw_index8_buffered(VX_Renderer_Data* receiver,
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
        if (rendition->draw_mode == VX_Rendition::plain_draw_mode)
            renderer.write_index8(rendition, *start, *end, row_bytes, pixels);
        else
            renderer.write_index8_hatched(rendition, *start, *end, row_bytes, pixels, *start);
    });
}

void Image_Filter_Renderer::write_rgb32(const VX_Rendition* rendition,
                                        const VX_DCI_Point& start,
                                        const VX_DCI_Point& end,
                                        std::int32_t row_bytes,
                                        const VX_RGB32* pixels) {
    deliver(plan_store(rendition, {start, end}, pixels, std::nullopt, Rectangle_Clip::arithmetic),
            Rgb32_Pixels(pixels, row_bytes));
}

void Image_Filter_Renderer::write_rgb32_hatched(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const VX_RGB32* pixels,
                                                const VX_DCI_Point& origin) {
    deliver(plan_store(rendition, {start, end}, pixels, Hatch_Paint::stored_at(origin),
                       Rectangle_Clip::arithmetic),
            Rgb32_Pixels(pixels, row_bytes));
}

void Image_Filter_Renderer::write_index8(const VX_Rendition* rendition,
                                         const VX_DCI_Point& start,
                                         const VX_DCI_Point& end,
                                         std::int32_t row_bytes,
                                         const std::uint8_t* pixels) {
    deliver(plan_store(rendition, {start, end}, pixels, std::nullopt, Rectangle_Clip::arithmetic),
            Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index));
}

void Image_Filter_Renderer::write_index8_hatched(const VX_Rendition* rendition,
                                                 const VX_DCI_Point& start,
                                                 const VX_DCI_Point& end,
                                                 std::int32_t row_bytes,
                                                 const std::uint8_t* pixels,
                                                 const VX_DCI_Point& origin) {
    deliver(plan_store(rendition, {start, end}, pixels, Hatch_Paint::stored_at(origin),
                       Rectangle_Clip::arithmetic),
            Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index));
}

void Image_Filter_Renderer::write_rgb32_masked(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    deliver(plan_store(rendition, {start, end}, pixels, std::nullopt, Rectangle_Clip::through_mask),
            Rgb32_Pixels(pixels, row_bytes));
}

void Image_Filter_Renderer::write_rgb32_masked_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels,
                                                       const VX_DCI_Point& origin) {
    deliver(plan_store(rendition, {start, end}, pixels, Hatch_Paint::stored_at(origin),
                       Rectangle_Clip::through_mask),
            Rgb32_Pixels(pixels, row_bytes));
}

void Image_Filter_Renderer::write_index8_masked(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    deliver(plan_store(rendition, {start, end}, pixels, std::nullopt, Rectangle_Clip::through_mask),
            Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index));
}

void Image_Filter_Renderer::write_index8_masked_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels,
                                                        const VX_DCI_Point& origin) {
    deliver(plan_store(rendition, {start, end}, pixels, Hatch_Paint::stored_at(origin),
                       Rectangle_Clip::through_mask),
            Index8_Pixels(pixels, row_bytes, magic_color_index, inverse_index));
}
