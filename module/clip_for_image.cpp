// How an image stored into the colour buffer is clipped to its rendition's clip region.
#include <optional>

#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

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
    try {
        if (rectangles == Rectangle_Clip::arithmetic) {
            // A cached mask is looked for before the region's points are read for a
            // rectangle: consecutive images nearly always share a clip region, and the mask
            // draws the same pixels.
            if (std::optional<Mask_View> cached =
                        mask_cache->find(clip_region, window_width, window_height))
                return {Image_Clip::Way::mask, {}, cached};
            if (const std::optional<Clip_Rect> visible =
                        clip_without_mask(*clip_region, window_width, window_height))
                return {Image_Clip::Way::rectangle, *visible, std::nullopt};
        }
        if (std::optional<Mask_View> mask =
                    mask_cache->find_or_build(clip_region, window_width, window_height))
            return {Image_Clip::Way::mask, {}, mask};
    } catch (...) {
    }
    return {Image_Clip::Way::hand_on, {}, std::nullopt};
}
