#include "masks/mask_cache.h"

#include <mutex>

namespace {

// Every cache alive in this module, so that a published pointer can be checked before it is
// used. An intrusive list: joining it cannot fail or allocate.
Mask_Cache* live_caches = nullptr;

} // namespace

Mask_Cache::Mask_Cache() {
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
// is not drawn again before 2^32 - 1 others. A cache made at a dead cache's address was
// published, if at all, through another value, and is not adopted in the dead one's place.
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
    return new Mask_Cache();
}

VX_Handle<Mask_Cache> Mask_Cache::create() {
    return VX_Handle<Mask_Cache>(new Mask_Cache());
}

void Mask_Cache::clear() {
    while (head_ != nullptr) {
        Mask_Cache_Entry* taken = head_;
        head_ = head_->next;
        delete taken;
    }
    tail_ = nullptr;
    count_ = 0;
}

Mask_Cache_Entry*
Mask_Cache::listed(std::int32_t key, std::int32_t width, std::int32_t height) const {
    for (Mask_Cache_Entry* entry = head_; entry != nullptr; entry = entry->next) {
        if (entry->holds(key, width, height))
            return entry;
    }
    return nullptr;
}

std::optional<Mask_View> Mask_Cache::build_in_front(const VX_Contour_Set& clip_region,
                                                    std::int32_t width,
                                                    std::int32_t height) {
    // The entry being built is off the list and owned here: if the host fails or throws while
    // it is built, it is deleted, and the list keeps only finished masks.
    std::unique_ptr<Mask_Cache_Entry> entry =
            count_ < capacity || tail_ == nullptr ? new_entry(clip_region, width, height)
                                                  : build(take_tail(), clip_region, width, height);
    if (!entry)
        return std::nullopt;
    link_in_front(entry.release());
    return head_->view();
}

void Mask_Cache::move_to_front(Mask_Cache_Entry* entry) {
    if (entry == nullptr || entry == head_)
        return;
    if (entry == tail_) {
        tail_->prev->next = nullptr;
        tail_ = tail_->prev;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
    }
    entry->next = head_;
    entry->prev = nullptr;
    head_->prev = entry;
    head_ = entry;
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
    std::unique_ptr<Mask_Cache_Entry> taken(tail_);
    tail_ = taken->prev;
    if (tail_ != nullptr)
        tail_->next = nullptr;
    else
        head_ = nullptr;
    taken->prev = nullptr;
    --count_;
    return taken;
}

void Mask_Cache::link_in_front(Mask_Cache_Entry* entry) {
    entry->prev = nullptr;
    entry->next = head_;
    if (head_ != nullptr)
        head_->prev = entry;
    else
        tail_ = entry;
    head_ = entry;
    ++count_;
}
