// Where an image call decides everything it needs before it reads a pixel.
#include <algorithm>
#include <optional>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"

#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

namespace {

template <class Pixel>
constexpr VX_Image_Format buffer_format = VX_Image_Format_Index8;
template <>
constexpr VX_Image_Format buffer_format<VX_RGB32> = VX_Image_Format_RGB32;

template <class Pixel>
constexpr std::int32_t forward_action = VX_Actions::Draw_DCI_Index8_Image;
template <>
constexpr std::int32_t forward_action<VX_RGB32> = VX_Actions::Draw_DCI_RGB32_Image;

// Plans a forward to downstream: nothing when it lacks the action of Pixel, so that no pixel
// is read for runs nobody takes.
template <class Pixel>
void forward_to(Image_Plan& plan,
                const VX_Renderer_Data* downstream,
                const VX_Rendition* rendition) noexcept {
    if (downstream == nullptr ||
        !vx_action_callable<forward_action<Pixel>>(downstream->action_table[forward_action<Pixel>]))
        return;
    plan.delivery = Image_Plan::Delivery::forward;
    plan.downstream = downstream;
    plan.rendition = rendition;
}

Clip_Rect intersection(const Clip_Rect& a, const Clip_Rect& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Image_Clip through(const std::optional<Mask_View>& mask) noexcept {
    // A cache entry without a mask image has nothing to clip by: fail closed.
    if (!mask)
        return {Image_Clip::Way::hand_on, {}, std::nullopt};
    return {Image_Clip::Way::mask, {}, mask};
}

} // namespace

// A failed build hands the image on rather than dropping it: the downstream clips what it is
// given to its own clip region, by the same rule the masks follow, so the picture stays the one
// the mask would have drawn and nothing reaches outside the region. Drawing nothing would be as
// safe but would lose the image for as long as memory stays short.
Image_Clip Image_Filter_Renderer::clip_for_image(const VX_Contour_Set& clip_region,
                                                 Rectangle_Clip rectangles) noexcept {
    if (!clip_region)
        return {};
    if (!mask_cache)
        return {masking_on ? Image_Clip::Way::hand_on : Image_Clip::Way::none, {}, std::nullopt};
    // The head hit comes before the region's points are read for a rectangle: consecutive
    // images nearly always share a clip region, and a mask at head draws the same pixels.
    if (const Mask_Cache_Entry* head = mask_cache->head;
        head != nullptr && head->key == clip_region->id)
        return through(head->view());
    try {
        if (rectangles == Rectangle_Clip::arithmetic)
            if (const std::optional<Clip_Rect> visible =
                        clip_without_mask(*clip_region, window_width, window_height))
                return {Image_Clip::Way::rectangle, *visible, std::nullopt};
        if (mask_cache->find_or_build(clip_region, window_width, window_height))
            return through(mask_cache->head->view());
    } catch (...) {
    }
    return {Image_Clip::Way::hand_on, {}, std::nullopt};
}

template <class Pixel>
Image_Plan Image_Filter_Renderer::plan_store(const VX_Rendition* rendition,
                                             const Image_Rect& image,
                                             const Pixel* pixels,
                                             std::optional<Hatch_Paint> hatch,
                                             Rectangle_Clip rectangles) {
    Image_Plan plan{.visible = image, .hatch = hatch};
    // The handle keeps the pixels alive for the call, whatever replaces color_buffer meanwhile.
    // A buffer without rows or of the other kind would be misread (a byte taken for a
    // four-byte pixel, or the other way round) and is left alone.
    plan.buffer = color_buffer;
    const VX_Image_Data* const buffer = plan.buffer.get();
    if (buffer == nullptr || buffer->rows == nullptr || buffer->format != buffer_format<Pixel> ||
        pixels == nullptr)
        return plan;
    const Clip_Rect buffer_area{0, 0, std::max(buffer->width, 0), std::max(buffer->height, 0)};
    const Image_Clip clip = rendition != nullptr
                                    ? clip_for_image(rendition->clip_region, rectangles)
                                    : Image_Clip{};
    Clip_Rect area = buffer_area;
    switch (clip.way) {
    case Image_Clip::Way::none:
        break;
    case Image_Clip::Way::rectangle:
        area = intersection(area, clip.rectangle);
        break;
    case Image_Clip::Way::mask:
        area = intersection(area, {0, 0, clip.mask->width, clip.mask->height});
        plan.mask = clip.mask;
        break;
    case Image_Clip::Way::hand_on:
        // Hand on: the part inside the buffer goes downstream with the phase it would have been
        // stored with, so that the downstream, clipping it, draws the picture the mask would.
        // Nothing outside the buffer is read or handed on, as nothing outside it is stored.
        plan.buffer.release();
        forward_to<Pixel>(plan, downstream, rendition);
        plan.cut_to(buffer_area);
        return plan;
    }
    plan.delivery = Image_Plan::Delivery::store;
    plan.cut_to(area);
    return plan;
}

template <class Pixel>
Image_Plan Image_Filter_Renderer::plan_forward(const VX_Rendition* rendition,
                                               const Image_Rect& image,
                                               const Pixel* pixels,
                                               std::optional<Hatch_Paint> hatch) const {
    Image_Plan plan{.visible = image, .hatch = hatch};
    if (pixels != nullptr)
        forward_to<Pixel>(plan, downstream, rendition);
    return plan;
}

template Image_Plan Image_Filter_Renderer::plan_store(const VX_Rendition*,
                                                      const Image_Rect&,
                                                      const VX_RGB32*,
                                                      std::optional<Hatch_Paint>,
                                                      Rectangle_Clip);
template Image_Plan Image_Filter_Renderer::plan_store(const VX_Rendition*,
                                                      const Image_Rect&,
                                                      const std::uint8_t*,
                                                      std::optional<Hatch_Paint>,
                                                      Rectangle_Clip);
template Image_Plan Image_Filter_Renderer::plan_forward(const VX_Rendition*,
                                                        const Image_Rect&,
                                                        const VX_RGB32*,
                                                        std::optional<Hatch_Paint>) const;
template Image_Plan Image_Filter_Renderer::plan_forward(const VX_Rendition*,
                                                        const Image_Rect&,
                                                        const std::uint8_t*,
                                                        std::optional<Hatch_Paint>) const;
