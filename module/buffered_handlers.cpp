// The handlers of images stored straight into the downstream's colour buffer: each hands the
// image to the plain or the hatched writer, which stores it, or hands it on when the clip
// region's mask cannot be had.
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"
#include "module/image_writers.h"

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
        // A hatched image's pattern origin is its start point.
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
