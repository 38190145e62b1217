// Images written straight into the downstream's colour buffer, masked or not.
//
// Every writer holds its own counted handle to the colour buffer for the whole call, so the
// pixels stay alive whatever replaces the renderer's handle meanwhile, and releases it on every
// way out. The rectangle is clipped once, at entry, to what the colour buffer (and the mask)
// really hold; the pattern stays on device coordinates, and pixels outside are dropped. The
// buffered hatch counts pattern columns from the device column x, one column left of the
// forwarded hatch.
#include <algorithm>
#include <type_traits>

#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "pixels/image_walk.h"
#include "pixels/pixel_policies.h"

namespace {

template <class Pixel>
constexpr VX_Image_Format buffer_format = VX_Image_Format_Index8;
template <>
constexpr VX_Image_Format buffer_format<VX_RGB32> = VX_Image_Format_RGB32;

// A colour buffer whose pixels are not of the writer's kind would be misread (a byte taken for
// a four-byte pixel, or the other way round): the host image tells its format, so such a
// buffer is left alone, as is one without rows.
template <class Pixel>
const VX_Image_Data* usable_buffer(const VX_Shared_Image& buffer) {
    if (!buffer || buffer->rows == nullptr || buffer->format != buffer_format<Pixel>)
        return nullptr;
    return buffer.get();
}

// The head entry, when it holds a mask to read.
const Mask_Cache_Entry* usable_mask(const Mask_Cache_Handle& cache) {
    const Mask_Cache_Entry* head = cache ? cache->head : nullptr;
    if (head == nullptr || !head->image || head->image->rows == nullptr ||
        head->image->format != VX_Image_Format_Mask_1bit)
        return nullptr;
    return head;
}

// The part of an image inside a width x height device area, and how far into the image it
// begins. Empty when nothing of the image lies inside.
struct Clipped_Image {
    Image_Rect rect;
    std::int64_t skipped_rows;
    std::int64_t skipped_columns;
    bool empty;
};

Clipped_Image clip_image(const Image_Rect& image, std::int32_t width, std::int32_t height) {
    const std::int64_t x0 = std::max<std::int64_t>(image.start.x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(image.end.x, std::int64_t{width} - 1);
    const std::int64_t y0 = std::min<std::int64_t>(image.start.y, std::int64_t{height} - 1);
    const std::int64_t y1 = std::max<std::int64_t>(image.end.y, 0);
    Clipped_Image clipped{image, 0, 0, x0 > x1 || y0 < y1};
    if (clipped.empty)
        return clipped;
    // Inside the area every corner fits an int32 again.
    clipped.rect.start.x = static_cast<std::int32_t>(x0);
    clipped.rect.end.x = static_cast<std::int32_t>(x1);
    clipped.rect.start.y = static_cast<std::int32_t>(y0);
    clipped.rect.end.y = static_cast<std::int32_t>(y1);
    clipped.skipped_rows = image.start.y - y0;
    clipped.skipped_columns = x0 - image.start.x;
    return clipped;
}

// The pattern of an image drawn from origin: pixel i of image row k sits at pattern column
// origin.x + i and pattern row origin.y - k, so clipping moves neither.
template <class Paint>
Paint paint_for(const VX_DCI_Point& origin, const Image_Rect& image, const Clipped_Image& part) {
    if constexpr (std::is_same_v<Paint, Hatch_Paint>) {
        return Hatch_Paint(static_cast<std::uint32_t>(origin.x) +
                                   static_cast<std::uint32_t>(part.skipped_columns),
                           static_cast<std::uint32_t>(origin.y) -
                                   static_cast<std::uint32_t>(image.start.y));
    } else {
        return Paint{};
    }
}

// What the eight writers share once they hold the colour buffer: clip, then walk. mask is
// null for the unmasked writers.
template <class Paint, class Pixels>
void store_image(const VX_Image_Data& buffer,
                 const Mask_Cache_Entry* mask,
                 const Image_Rect& image,
                 Pixels pixels,
                 const VX_DCI_Point& origin) {
    std::int32_t width = buffer.width;
    std::int32_t height = buffer.height;
    if (mask != nullptr) {
        width = std::min(width, mask->image->width);
        height = std::min(height, mask->image->height);
    }
    const Clipped_Image part = clip_image(image, width, height);
    if (part.empty)
        return;
    pixels.skip(part.skipped_rows, part.skipped_columns);
    const Paint paint = paint_for<Paint>(origin, image, part);
    const Buffer_Target<typename Pixels::Pixel> target(buffer.rows, part.rect.start.x);
    if (mask == nullptr) {
        No_Mask clip;
        walk_image(part.rect, pixels, paint, clip, target);
    } else {
        // The mask's row table is read once, for the first row; the rest are row_bytes apart.
        Clip_Mask clip(mask->row_start(part.rect.start.y).advanced(part.rect.start.x),
                       mask->image->row_bytes);
        walk_image(part.rect, pixels, paint, clip, target);
    }
}

// What every unmasked writer does: hold the colour buffer for the whole call, hand an image
// whose clip region has a mask at hand to the masked twin, and otherwise store it unclipped.
// No colour buffer of the writer's kind, or no pixels, draws nothing and asks for no mask.
template <class Paint, class Pixels, class Masked_Twin>
void write_or_hand_on(Image_Filter_Renderer& renderer,
                      const VX_Rendition* rendition,
                      const Image_Rect& image,
                      const Pixels& pixels,
                      const VX_DCI_Point& origin,
                      const Masked_Twin& masked_twin) {
    const VX_Shared_Image buffer = renderer.color_buffer;
    const VX_Image_Data* target = usable_buffer<typename Pixels::Pixel>(buffer);
    if (target == nullptr || pixels.row(0) == nullptr)
        return;
    if (rendition != nullptr && renderer.mask_available(rendition->clip_region)) {
        masked_twin();
        return;
    }
    store_image<Paint>(*target, nullptr, image, pixels, origin);
}

// What every masked twin does. It runs right after mask_available answered true, so the head
// entry holds the mask of the rendition's clip region; a cache without a head entry, or a head
// without a mask image, draws nothing.
template <class Paint, class Pixels>
void write_through_mask(const Image_Filter_Renderer& renderer,
                        const Image_Rect& image,
                        const Pixels& pixels,
                        const VX_DCI_Point& origin) {
    const VX_Shared_Image buffer = renderer.color_buffer;
    const VX_Image_Data* target = usable_buffer<typename Pixels::Pixel>(buffer);
    const Mask_Cache_Entry* mask = usable_mask(renderer.mask_cache);
    if (target == nullptr || mask == nullptr || pixels.row(0) == nullptr)
        return;
    store_image<Paint>(*target, mask, image, pixels, origin);
}

Index8_Pixels indexed_pixels(const Image_Filter_Renderer& renderer,
                             const std::uint8_t* pixels,
                             std::int32_t row_bytes) {
    return {pixels, row_bytes, renderer.magic_color_index, renderer.inverse_index};
}

} // namespace

// Null arguments (no rendition, no corner points or no pixels) draw nothing.
void Image_Filter_Renderer::draw_rgb32_buffered(VX_Renderer_Data* receiver,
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
        renderer.write_rgb32(rendition, *start, *end, row_bytes, pixels);
    else
        renderer.write_rgb32_hatched(rendition, *start, *end, row_bytes, pixels, *start);
}

void Image_Filter_Renderer::draw_index8_buffered(VX_Renderer_Data* receiver,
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
    if (rendition->draw_mode == VX_Rendition::plain_draw_mode)
        renderer.write_index8(rendition, *start, *end, row_bytes, pixels);
    else
        renderer.write_index8_hatched(rendition, *start, *end, row_bytes, pixels, *start);
}

void Image_Filter_Renderer::write_rgb32(const VX_Rendition* rendition,
                                        const VX_DCI_Point& start,
                                        const VX_DCI_Point& end,
                                        std::int32_t row_bytes,
                                        const VX_RGB32* pixels) {
    write_or_hand_on<Plain_Paint>(
            *this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), start,
            [&] { write_rgb32_masked(rendition, start, end, row_bytes, pixels); });
}

void Image_Filter_Renderer::write_rgb32_hatched(const VX_Rendition* rendition,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const VX_RGB32* pixels,
                                                const VX_DCI_Point& origin) {
    write_or_hand_on<Hatch_Paint>(
            *this, rendition, {start, end}, Rgb32_Pixels(pixels, row_bytes), origin,
            [&] { write_rgb32_masked_hatched(rendition, start, end, row_bytes, pixels, origin); });
}

void Image_Filter_Renderer::write_index8(const VX_Rendition* rendition,
                                         const VX_DCI_Point& start,
                                         const VX_DCI_Point& end,
                                         std::int32_t row_bytes,
                                         const std::uint8_t* pixels) {
    write_or_hand_on<Plain_Paint>(
            *this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes), start,
            [&] { write_index8_masked(rendition, start, end, row_bytes, pixels); });
}

void Image_Filter_Renderer::write_index8_hatched(const VX_Rendition* rendition,
                                                 const VX_DCI_Point& start,
                                                 const VX_DCI_Point& end,
                                                 std::int32_t row_bytes,
                                                 const std::uint8_t* pixels,
                                                 const VX_DCI_Point& origin) {
    write_or_hand_on<Hatch_Paint>(
            *this, rendition, {start, end}, indexed_pixels(*this, pixels, row_bytes), origin,
            [&] { write_index8_masked_hatched(rendition, start, end, row_bytes, pixels, origin); });
}

void Image_Filter_Renderer::write_rgb32_masked(const VX_Rendition*,
                                               const VX_DCI_Point& start,
                                               const VX_DCI_Point& end,
                                               std::int32_t row_bytes,
                                               const VX_RGB32* pixels) {
    write_through_mask<Plain_Paint>(*this, {start, end}, Rgb32_Pixels(pixels, row_bytes), start);
}

void Image_Filter_Renderer::write_rgb32_masked_hatched(const VX_Rendition*,
                                                       const VX_DCI_Point& start,
                                                       const VX_DCI_Point& end,
                                                       std::int32_t row_bytes,
                                                       const VX_RGB32* pixels,
                                                       const VX_DCI_Point& origin) {
    write_through_mask<Hatch_Paint>(*this, {start, end}, Rgb32_Pixels(pixels, row_bytes), origin);
}

void Image_Filter_Renderer::write_index8_masked(const VX_Rendition*,
                                                const VX_DCI_Point& start,
                                                const VX_DCI_Point& end,
                                                std::int32_t row_bytes,
                                                const std::uint8_t* pixels) {
    write_through_mask<Plain_Paint>(*this, {start, end}, indexed_pixels(*this, pixels, row_bytes),
                                    start);
}

void Image_Filter_Renderer::write_index8_masked_hatched(const VX_Rendition*,
                                                        const VX_DCI_Point& start,
                                                        const VX_DCI_Point& end,
                                                        std::int32_t row_bytes,
                                                        const std::uint8_t* pixels,
                                                        const VX_DCI_Point& origin) {
    write_through_mask<Hatch_Paint>(*this, {start, end}, indexed_pixels(*this, pixels, row_bytes),
                                    origin);
}
