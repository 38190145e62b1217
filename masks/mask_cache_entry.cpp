#include "masks/mask_cache_entry.h"

Mask_Cache_Entry::Mask_Cache_Entry()
    : image(), region(), key(0), window_contour(), next(nullptr), prev(nullptr) {}

Mask_Cache_Entry::~Mask_Cache_Entry() {
    image.release();
    region.release();
    window_contour.release();
    key = 0;
}
