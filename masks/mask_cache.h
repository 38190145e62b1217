#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_object.h"
#include "host/contract/vx_option.h"

#include "masks/mask_cache_entry.h"
#include "masks/mask_view.h"

// Up to four built masks in most-recently-used order, each found by the id of the clip region
// it was built from and the window size it was built at: sharers in front of windows of
// different sizes each get their own masks, never one another's. A counted host object that
// several renderers may share; it owns and deletes the entries it lists. No lock of its own:
// sharers must not draw at the same time.
class Mask_Cache : public VX_Counted_Object {
public:
    Mask_Cache();
    // A copy would list, and so delete, the entries of its source: clone makes an empty one.
    Mask_Cache(const Mask_Cache&) = delete;
    Mask_Cache& operator=(const Mask_Cache&) = delete;
    ~Mask_Cache() override;

    // A new, empty cache.
    Mask_Cache* clone() const override;

    // A handle to a new, empty cache; null when the host cannot allocate one.
    static VX_Handle<Mask_Cache> create();

    // The "Mask Cache" option carries a plain pointer that holds no reference, so the cache it
    // names may be gone, and another cache may since have been made at its address. Answers a
    // handle to the cache that published names when that cache is still alive, held by a
    // handle, and was published through that very value (note_publication); null otherwise.
    // Lookup and retain happen under object_lock, which is also held while a cache dies, so a
    // cache can never be retained in the middle of its destruction.
    static VX_Handle<Mask_Cache> adopt_published(const VX_Option_Value* published);
    // Makes value, an option value that names this cache, the one it is published through;
    // a value naming anything else is ignored.
    void note_publication(const VX_Option_Value* value);

    void clear();
    // The mask of clip_region at a width x height window, made the most recent; none when the
    // cache holds no such mask. Builds nothing, so it never calls the host.
    std::optional<Mask_View>
    find(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height) {
        return find_or_build_if(clip_region, width, height, [] { return false; });
    }
    // As find, building the mask when the cache holds none (recycling the least recently used
    // entry when all four are taken). None, with no entry for clip_region, when the host cannot
    // allocate the entry or its mask image, or when clip_region is null. A host call that
    // throws passes on. Either way the entry being built is gone (a recycled one included), the
    // list holds only built masks, and the next request for the region builds again. The view
    // stays valid until the cache is next asked for a mask, cleared or destroyed.
    std::optional<Mask_View>
    find_or_build(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height) {
        return find_or_build_if(clip_region, width, height, [] { return true; });
    }
    // The mask of clip_region at a width x height window when it is the most recent one, as it
    // is for nearly every image after the first under one clip region; none otherwise, without
    // looking further down the list.
    std::optional<Mask_View> find_in_front(const VX_Contour_Set& clip_region,
                                           std::int32_t width,
                                           std::int32_t height) const noexcept {
        if (!clip_region || head_ == nullptr || !head_->holds(clip_region->id, width, height))
            return std::nullopt;
        return head_->view();
    }
    // As find_or_build, but a mask the cache does not hold is built only when wanted() answers
    // true, and wanted is called only then: a caller that can often do without the mask (a
    // rectangle region, say) decides on a miss, and the list is searched once either way.
    // wanted() that throws passes on, and leaves the cache as it was.
    template <class Wanted>
    std::optional<Mask_View> find_or_build_if(const VX_Contour_Set& clip_region,
                                              std::int32_t width,
                                              std::int32_t height,
                                              Wanted wanted) {
        if (std::optional<Mask_View> front = find_in_front(clip_region, width, height))
            return front;
        return find_behind_or_build_if(clip_region, width, height, wanted);
    }
    // As find_or_build_if, for a caller that asked find_in_front already and was answered none.
    template <class Wanted>
    std::optional<Mask_View> find_behind_or_build_if(const VX_Contour_Set& clip_region,
                                                     std::int32_t width,
                                                     std::int32_t height,
                                                     Wanted wanted);

private:
    // Tests walk the list through this, and only to check it.
    friend struct Mask_Cache_Test_Access;

    static constexpr std::int32_t capacity = 4;

    // The listed entry of that key and size, null when none is listed.
    Mask_Cache_Entry* listed(std::int32_t key, std::int32_t width, std::int32_t height) const;
    // The mask of clip_region at that size, which the list does not hold, built and made the
    // most recent; none as find_or_build says.
    std::optional<Mask_View>
    build_in_front(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height);
    void move_to_front(Mask_Cache_Entry* entry);
    // A new entry built for clip_region at that size, not yet linked; null when the host
    // cannot allocate it.
    static std::unique_ptr<Mask_Cache_Entry>
    new_entry(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height);
    // entry built for clip_region at that size; null (the entry deleted) when it cannot be.
    static std::unique_ptr<Mask_Cache_Entry> build(std::unique_ptr<Mask_Cache_Entry> entry,
                                                   const VX_Contour_Set& clip_region,
                                                   std::int32_t width,
                                                   std::int32_t height);
    // The least recently used entry, unlinked; the cache must not be empty.
    std::unique_ptr<Mask_Cache_Entry> take_tail();
    void link_in_front(Mask_Cache_Entry* entry);

    Mask_Cache_Entry* head_ = nullptr;
    Mask_Cache_Entry* tail_ = nullptr;
    std::int32_t count_ = 0;

    // Links of the registry of live caches that adopt_published searches; guarded by
    // object_lock.
    Mask_Cache* live_next_ = nullptr;
    Mask_Cache* live_prev_ = nullptr;
    // Id of the option value this cache was published through, 0 before it is; guarded by
    // object_lock.
    std::int32_t publication_id_ = 0;
    void join_live_caches();
    void leave_live_caches();
};

// Consecutive images nearly always share a clip region: the head is asked first, inline, and
// the list is walked only when it holds some other mask.
template <class Wanted>
std::optional<Mask_View> Mask_Cache::find_behind_or_build_if(const VX_Contour_Set& clip_region,
                                                             std::int32_t width,
                                                             std::int32_t height,
                                                             Wanted wanted) {
    if (!clip_region)
        return std::nullopt;
    if (Mask_Cache_Entry* const entry = listed(clip_region->id, width, height)) {
        move_to_front(entry);
        return entry->view();
    }
    if (!wanted())
        return std::nullopt;
    return build_in_front(clip_region, width, height);
}
