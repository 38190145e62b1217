// How an image stored into the colour buffer is clipped to its rendition's clip region.
#include <optional>

#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

// A failed build hands the image on rather than dropping it: the downstream clips what it is
// given to its own clip region, by the same rule the masks follow, so the picture stays the one
// the mask would have drawn and nothing reaches outside the region. Drawing nothing would be as
// safe but would lose the image for as long as memory stays short.
//
// A cached mask is looked for before the region's points are read for a rectangle: consecutive
// images nearly always share a clip region, a hit then costs the same whatever the region's
// size, and the mask draws the same pixels as the rectangle would.
Image_Clip Image_Filter_Renderer::clip_through_cache(const VX_Contour_Set& clip_region,
                                                     Rectangles rectangles) noexcept {
    // The cache's front holds the mask of every image after the first under one clip region.
    // Its view is made here once, in place: merged with the lookup's other answers it went
    // through memory twice, which a small masked call felt (bench/README.md).
    if (std::optional<Mask_View> front =
                mask_cache->find_in_front(clip_region, window_width, window_height))
        return {Image_Clip::Way::mask, {}, front};
    try {
        std::optional<Clip_Rect> rectangle;
        const auto mask_needed = [&] {
            if (rectangles == Rectangles::arithmetic)
                rectangle = clip_without_mask(*clip_region, window_width, window_height);
            return !rectangle;
        };
        if (const std::optional<Mask_View> mask = mask_cache->find_behind_or_build_if(
                    clip_region, window_width, window_height, mask_needed))
            return {Image_Clip::Way::mask, {}, mask};
        if (rectangle)
            return {Image_Clip::Way::rectangle, *rectangle, std::nullopt};
    } catch (...) {
    }
    return {Image_Clip::Way::hand_on, {}, std::nullopt};
}
