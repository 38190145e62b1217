#include "masks/mask_cache.h"

#include <mutex>

namespace {

// Every cache alive in this module, so that a published pointer can be checked before it is
// used. An intrusive list: joining it cannot fail or allocate.
Mask_Cache* live_caches = nullptr;

} // namespace

Mask_Cache::Mask_Cache() : capacity(4), head(nullptr), tail(nullptr), count(0) {
    join_live_caches();
}

Mask_Cache::~Mask_Cache() {
    leave_live_caches();
    clear();
}

void Mask_Cache::join_live_caches() {
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    live_next_ = live_caches;
    if (live_caches != nullptr)
        live_caches->live_prev_ = this;
    live_caches = this;
}

void Mask_Cache::leave_live_caches() {
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    if (live_prev_ != nullptr)
        live_prev_->live_next_ = live_next_;
    else
        live_caches = live_next_;
    if (live_next_ != nullptr)
        live_next_->live_prev_ = live_prev_;
    live_next_ = live_prev_ = nullptr;
}

VX_Handle<Mask_Cache> Mask_Cache::adopt_published(const void* published) {
    if (published == nullptr)
        return nullptr;
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    // Compares addresses only: published is never dereferenced until it is known to be live.
    // A live cache that no handle holds yet (just built, or a fresh clone) is not adopted:
    // the adopter's release would destroy it under its maker's hands.
    for (Mask_Cache* cache = live_caches; cache != nullptr; cache = cache->live_next_) {
        if (cache == published)
            return cache->reference_count > 0 ? VX_Handle<Mask_Cache>(cache) : nullptr;
    }
    return nullptr;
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

bool Mask_Cache::find_or_build(const VX_Contour_Set& clip_region,
                               std::int32_t width,
                               std::int32_t height) {
    if (!clip_region)
        return false;
    const std::int32_t key = clip_region->id;
    for (Mask_Cache_Entry* entry = head; entry != nullptr; entry = entry->next) {
        if (entry->key == key) {
            move_to_front(entry);
            return true;
        }
    }
    if (count < capacity || tail == nullptr) {
        Mask_Cache_Entry* entry = new_entry(clip_region, width, height);
        if (entry == nullptr)
            return false;
        if (head == nullptr) {
            head = tail = entry;
        } else {
            head->prev = entry;
            entry->next = head;
            head = entry;
        }
        ++count;
        return true;
    }
    Mask_Cache_Entry* recycled = tail;
    recycled->resize(width, height);
    if (!recycled->is_sized()) {
        // No mask image to build into: drop the entry rather than list one that is not built.
        tail = recycled->prev;
        if (tail != nullptr)
            tail->next = nullptr;
        else
            head = nullptr;
        --count;
        delete recycled;
        return false;
    }
    recycled->rebuild(clip_region);
    move_to_front(recycled);
    return true;
}

void Mask_Cache::move_to_front(Mask_Cache_Entry* entry) {
    if (entry == nullptr || entry == head)
        return;
    if (entry == tail) {
        tail->prev->next = nullptr;
        tail = tail->prev;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
    }
    entry->next = head;
    entry->prev = nullptr;
    head->prev = entry;
    head = entry;
}

Mask_Cache_Entry*
Mask_Cache::new_entry(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height) {
    Mask_Cache_Entry* entry = new Mask_Cache_Entry();
    if (entry == nullptr)
        return nullptr;
    entry->resize(width, height);
    if (!entry->is_sized()) {
        delete entry;
        return nullptr;
    }
    entry->rebuild(clip_region);
    return entry;
}
