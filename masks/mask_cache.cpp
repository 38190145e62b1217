#include "masks/mask_cache.h"

Mask_Cache::Mask_Cache() : capacity(4), head(nullptr), tail(nullptr), count(0) {}

Mask_Cache::~Mask_Cache() {
    clear();
}

Mask_Cache* Mask_Cache::clone() const {
    Mask_Cache* copy = new Mask_Cache();
    if (copy != nullptr)
        copy->capacity = capacity;
    return copy;
}

VX_Handle<Mask_Cache> Mask_Cache::create() {
    return VX_Handle<Mask_Cache>(new Mask_Cache());
}

void Mask_Cache::clear() {
    while (head != nullptr) {
        Mask_Cache_Entry* taken = head;
        head = head->next;
        delete taken;
    }
    tail = nullptr;
    count = 0;
}

// Placeholders until the cache's lookup and the mask build land.
bool Mask_Cache::find_or_build(const VX_Contour_Set&, std::int32_t, std::int32_t) {
    return false;
}

void Mask_Cache::move_to_front(Mask_Cache_Entry*) {}

Mask_Cache_Entry* Mask_Cache::new_entry(const VX_Contour_Set&, std::int32_t, std::int32_t) {
    return nullptr;
}
