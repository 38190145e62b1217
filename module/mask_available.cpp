#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

bool Image_Filter_Renderer::mask_available(const VX_Contour_Set& clip_region) {
    if (!mask_cache || !clip_region)
        return false;
    // Consecutive images of a frame nearly always share a clip region: one comparison answers.
    if (mask_cache->head != nullptr && mask_cache->head->key == clip_region->id)
        return true;
    return mask_cache->find_or_build(clip_region, window_width, window_height);
}
