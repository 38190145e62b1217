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

// A pointer alone cannot tell a live cache from a dead one whose address the allocator has
// since given to a new cache. The option value can: every table that inherits the option or
// takes its values shares the one value object, so it travels with the publication, and its id
// is never drawn again. A cache made at a dead cache's address was published, if at all,
// through another value, and is not adopted in the dead one's place.
VX_Handle<Mask_Cache> Mask_Cache::adopt_published(const VX_Option_Value* published) {
    if (published == nullptr || published->pointer_value() == nullptr)
        return nullptr;
    const void* const named = published->pointer_value();
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    // Compares addresses only: named is never dereferenced until it is known to be live.
    // A live cache that no handle holds yet (just built, or a fresh clone) is not adopted:
    // the adopter's release would destroy it under its maker's hands.
    for (Mask_Cache* cache = live_caches; cache != nullptr; cache = cache->live_next_) {
        if (cache == named) {
            const bool same_publication = cache->publication_id_ == published->id;
            return same_publication && cache->reference_count > 0 ? VX_Handle<Mask_Cache>(cache)
                                                                  : nullptr;
        }
    }
    return nullptr;
}

void Mask_Cache::note_publication(const VX_Option_Value* value) {
    if (value == nullptr || value->pointer_value() != this)
        return;
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    publication_id_ = value->id;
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
    // The entry being built is off the list and owned here: if the host fails or throws while
    // it is built, it is deleted, and the list keeps only finished masks.
    std::unique_ptr<Mask_Cache_Entry> entry =
            count < capacity || tail == nullptr ? new_entry(clip_region, width, height)
                                                : build(take_tail(), clip_region, width, height);
    if (!entry)
        return false;
    link_in_front(entry.release());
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

std::unique_ptr<Mask_Cache_Entry>
Mask_Cache::new_entry(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height) {
    return build(std::unique_ptr<Mask_Cache_Entry>(new Mask_Cache_Entry()), clip_region, width,
                 height);
}

std::unique_ptr<Mask_Cache_Entry> Mask_Cache::build(std::unique_ptr<Mask_Cache_Entry> entry,
                                                    const VX_Contour_Set& clip_region,
                                                    std::int32_t width,
                                                    std::int32_t height) {
    if (!entry)
        return nullptr;
    entry->resize(width, height);
    if (!entry->is_sized())
        return nullptr;
    entry->rebuild(clip_region);
    return entry;
}

std::unique_ptr<Mask_Cache_Entry> Mask_Cache::take_tail() {
    std::unique_ptr<Mask_Cache_Entry> taken(tail);
    tail = taken->prev;
    if (tail != nullptr)
        tail->next = nullptr;
    else
        head = nullptr;
    taken->prev = nullptr;
    --count;
    return taken;
}

void Mask_Cache::link_in_front(Mask_Cache_Entry* entry) {
    entry->prev = nullptr;
    entry->next = head;
    if (head != nullptr)
        head->prev = entry;
    else
        tail = entry;
    head = entry;
    ++count;
}
