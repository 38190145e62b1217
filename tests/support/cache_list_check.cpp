/*
 * Walks a mask cache's linked list from head to tail to check it, copy it out or alter its entries
 * for a test. The checker returns the first broken rule it meets as text, and the copying walk
 * runs it beforehand, so it follows just links already found to be whole.
 */
#include "tests/support/cache_list_check.h"

#include <set>
#include <tuple>

#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "module/filter_option_set.h"

std::string Mask_Cache_Test_Access::list_fault(const Mask_Cache& cache) {
    if ((cache.head_ == nullptr) != (cache.tail_ == nullptr))
        return "only one of head and tail is null";
    if (cache.head_ != nullptr && cache.head_->prev != nullptr)
        return "head has a prev";
    std::int32_t length = 0;
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> masks;
    const Mask_Cache_Entry* last = nullptr;
    for (const Mask_Cache_Entry* entry = cache.head_; entry != nullptr; entry = entry->next) {
        const std::string which = "entry " + std::to_string(++length);
        // Bounds the walk: if the next links loop, it ends at entry capacity + 1 at the latest.
        if (length > Mask_Cache::capacity)
            return "more entries than the capacity, or a loop";
        if (entry->prev != last)
            return which + " has a wrong prev";
        if (entry->key == 0 || !entry->view())
            return which + " is not built";
        // The size is part of the identity: key 7 at 64 x 3 and at 65 x 3 may both be listed, but
        // a second 7 at 64 x 3 is a fault.
        if (!masks.insert({entry->key, entry->image->width, entry->image->height}).second)
            return "key " + std::to_string(entry->key) + " listed twice at " +
                   std::to_string(entry->image->width) + " x " +
                   std::to_string(entry->image->height);
        last = entry;
    }
    // After an empty list last is still null, so the same comparison covers that case.
    if (cache.tail_ != last)
        return "tail is not the last entry";
    if (cache.count_ != length)
        return "count " + std::to_string(cache.count_) + " for " + std::to_string(length) +
               " entries";
    return "";
}

// An empty result can mean an empty cache or a faulty list; list_fault tells them apart. The entry
// pointers refer to the cache's own entries.
std::vector<Listed_Mask> Mask_Cache_Test_Access::listed(const Mask_Cache& cache) {
    std::vector<Listed_Mask> masks;
    if (!list_fault(cache).empty())
        return masks;
    for (const Mask_Cache_Entry* entry = cache.head_; entry != nullptr; entry = entry->next)
        masks.push_back(
                {entry->key, entry->image->width, entry->image->height, *entry->view(), entry});
    return masks;
}

Pixel_Span* Mask_Cache_Test_Access::open_runs(Mask_Cache& cache) {
    return cache.head_ != nullptr ? cache.head_->open_runs.data() : nullptr;
}

// Needs a list whose next links end in null, since this walk has no bound of its own.
void Mask_Cache_Test_Access::forget_extents(Mask_Cache& cache) {
    for (Mask_Cache_Entry* entry = cache.head_; entry != nullptr; entry = entry->next)
        entry->extents_known = false;
}

std::vector<std::int32_t> listed_keys(const Mask_Cache& cache) {
    std::vector<std::int32_t> keys;
    for (const Listed_Mask& mask : listed_masks(cache))
        keys.push_back(mask.key);
    return keys;
}

void* named_cache(const Filter_Option_Set& set) {
    const VX_Option_Value* value = set.mask_cache_value();
    return value != nullptr ? value->pointer_value() : nullptr;
}
