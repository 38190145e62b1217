#include <optional>

#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

bool Image_Filter_Renderer::mask_available(const VX_Contour_Set& clip_region) {
    if (!mask_cache || !clip_region)
        return false;
    return mask_cache->find_or_build(clip_region, window_width, window_height).has_value();
}

// A failed build hands the image on rather than dropping it: the downstream clips what it is
// given to its own clip region, by the same rule the masks follow, so the picture stays the one
// the mask would have drawn and nothing reaches outside the region. Drawing nothing would be as
// safe but would lose the image for as long as memory stays short.
Image_Clip Image_Filter_Renderer::clip_for_image(const VX_Contour_Set& clip_region) noexcept {
    if (!clip_region)
        return {Image_Clip::Way::unclipped, {}};
    if (!mask_cache)
        return {masking_on ? Image_Clip::Way::hand_on : Image_Clip::Way::unclipped, {}};
    // A cached mask is looked for before the region's points are read for a rectangle:
    // consecutive images nearly always share a clip region, and the mask draws the same pixels.
    if (mask_cache->find(clip_region, window_width, window_height))
        return {Image_Clip::Way::through_mask, {}};
    try {
        if (const std::optional<Clip_Rect> visible =
                    clip_without_mask(*clip_region, window_width, window_height))
            return {Image_Clip::Way::to_rectangle, *visible};
        if (mask_available(clip_region))
            return {Image_Clip::Way::through_mask, {}};
    } catch (...) {
    }
    return {Image_Clip::Way::hand_on, {}};
}
