// Images written straight into the downstream's colour buffer, masked or not.
//
// Every writer holds its own counted handle to the colour buffer for the whole call, so the
// pixels stay alive whatever replaces the renderer's handle meanwhile, and releases it on every
// way out.
#include <optional>

#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "module/host_boundary.h"
#include "module/image_call.h"
#include "module/image_filter_renderer.h"
#include "pixels/buffer_store.h"

namespace {

// What every unmasked writer does: hand an image whose clip region has a mask at hand to the
// masked twin, hand one whose mask cannot be built to the downstream, and otherwise store it
// unclipped. No colour buffer of the writer's kind, or no pixels, draws nothing and asks for
// no mask.
template <class Pixels, class Masked_Twin>
void write_or_hand_on(Image_Filter_Renderer& renderer,
                      const VX_Rendition* rendition,
                      const Image_Rect& image,
                      const Pixels& pixels,
                      const VX_DCI_Point* hatch_origin,
                      const Masked_Twin& masked_twin) {
    const VX_Shared_Image buffer = renderer.color_buffer;
    const VX_Image_Data* target = usable_buffer<typename Pixels::Pixel>(buffer);
    if (target == nullptr || pixels.row(0) == nullptr)
        return;
    const Image_Clip clip = rendition != nullptr ? renderer.clip_for_image(rendition->clip_region)
                                                 : Image_Clip{Image_Clip::Way::unclipped, {}};
    switch (clip.way) {
    case Image_Clip::Way::through_mask:
        masked_twin();
        return;
    case Image_Clip::Way::hand_on:
        hand_on_image(renderer.downstream, rendition, *target, image, pixels, hatch_origin);
        return;
    case Image_Clip::Way::to_rectangle:
        store_image(*target, nullptr, &clip.visible, image, pixels, hatch_origin);
        return;
    case Image_Clip::Way::unclipped:
        break;
    }
    store_image(*target, nullptr, nullptr, image, pixels, hatch_origin);
}

// What every masked twin does: store through the mask the cache holds for the rendition's clip
// region at the window size. Without such a mask it draws nothing.
template <class Pixels>
void write_through_mask(const Image_Filter_Renderer& renderer,
                        const VX_Rendition* rendition,
                        const Image_Rect& image,
                        const Pixels& pixels,
                        const VX_DCI_Point* hatch_origin) {
    const VX_Shared_Image buffer = renderer.color_buffer;
    const VX_Image_Data* target = usable_buffer<typename Pixels::Pixel>(buffer);
    const std::optional<Mask_View> mask =
            renderer.mask_cache && rendition != nullptr
                    ? renderer.mask_cache->find(rendition->clip_region, renderer.window_width,
                                                renderer.window_height)
                    : std::nullopt;
    if (target == nullptr || !mask || pixels.row(0) == nullptr)
        return;
    store_image(*target, &*mask, nullptr, image, pixels, hatch_origin);
}

Index8_Pixels indexed_pixels(const Image_Filter_Renderer& renderer,
                             const std::uint8_t* pixels,
                             std::int32_t row_bytes) {
    return {pixels, row_bytes, renderer.magic_color_index, renderer.inverse_index};
}

} // namespace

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
    write_or_hand_on(*this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), nullptr,
                     [&] { write_rgb32_masked(rendition, start, end, row_bytes, pixels); });
}

void Image_Filter_Renderer::write_rgb32_hatched(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const VX_RGB32* pixels,
                                                const VX_DCI_Point& origin) {
    write_or_hand_on(*this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), &origin, [&] {
        write_rgb32_masked_hatched(rendition, start, end, row_bytes, pixels, origin);
    });
}

void Image_Filter_Renderer::write_index8(const VX_Rendition* rendition,
                                         const VX_DCI_Point& start,
                                         const VX_DCI_Point& end,
                                         std::int32_t row_bytes,
                                         const std::uint8_t* pixels) {
    write_or_hand_on(*this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes),
                     nullptr,
                     [&] { write_index8_masked(rendition, start, end, row_bytes, pixels); });
}

void Image_Filter_Renderer::write_index8_hatched(const VX_Rendition* rendition,
                                                 const VX_DCI_Point& start,
                                                 const VX_DCI_Point& end,
                                                 std::int32_t row_bytes,
                                                 const std::uint8_t* pixels,
                                                 const VX_DCI_Point& origin) {
    write_or_hand_on(
            *this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes), &origin,
            [&] { write_index8_masked_hatched(rendition, start, end, row_bytes, pixels, origin); });
}

void Image_Filter_Renderer::write_rgb32_masked(const VX_Rendition* rendition,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    write_through_mask(*this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), nullptr);
}

void Image_Filter_Renderer::write_rgb32_masked_hatched(const VX_Rendition* rendition,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels,
                                                       const VX_DCI_Point& origin) {
    write_through_mask(*this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), &origin);
}

void Image_Filter_Renderer::write_index8_masked(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    write_through_mask(*this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes),
                       nullptr);
}

void Image_Filter_Renderer::write_index8_masked_hatched(const VX_Rendition* rendition,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels,
                                                        const VX_DCI_Point& origin) {
    write_through_mask(*this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes),
                       &origin);
}
