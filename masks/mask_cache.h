#pragma once

#include <cstdint>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_object.h"

#include "masks/mask_cache_entry.h"

// Up to four built masks, one per clip region, in most-recently-used order from head to tail,
// found by the clip region's id. A counted host object that several renderers may share; it
// owns and deletes the entries it lists. No lock of its own: sharers must not draw at the same
// time. Entries are found by key alone, so sharers are expected to use one window size.
class Mask_Cache : public VX_Counted_Object {
public:
    Mask_Cache();
    ~Mask_Cache() override;

    // A new, empty cache with the same capacity; it never lists its source's entries, since a
    // cache deletes whatever it lists.
    Mask_Cache* clone() const override;

    // A handle to a new, empty cache; null when the host cannot allocate one.
    static VX_Handle<Mask_Cache> create();

    void clear();
    // Makes head the entry of clip_region's mask, building or recycling one when none has it.
    bool find_or_build(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height);
    void move_to_front(Mask_Cache_Entry* entry);
    Mask_Cache_Entry*
    new_entry(const VX_Contour_Set& clip_region, std::int32_t width, std::int32_t height);

    std::int32_t capacity;
    Mask_Cache_Entry* head;
    Mask_Cache_Entry* tail;
    std::int32_t count;
};
