#include "masks/mask_cache_entry.h"

Mask_Cache_Entry::Mask_Cache_Entry()
    : image(), region(), key(0), window_contour(), next(nullptr), prev(nullptr) {}

Mask_Cache_Entry::~Mask_Cache_Entry() {
    image.release();
    region.release();
    window_contour.release();
    key = 0;
}

// Placeholders until the mask build lands.
std::int32_t Mask_Cache_Entry::resize(std::int32_t, std::int32_t) {
    return 0;
}

void Mask_Cache_Entry::rebuild(const VX_Contour_Set&) {}

void Mask_Cache_Entry::fill_all(std::uint8_t) {}
