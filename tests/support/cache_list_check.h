#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "masks/mask_view.h"

class Mask_Cache;
class Mask_Cache_Entry;
struct Filter_Option_Set;

// One mask a cache lists, as the checker sees it.
struct Listed_Mask {
    std::int32_t key;   // id of the clip region it was built from
    std::int32_t width; // the window size it was built at
    std::int32_t height;
    Mask_View view;
    const Mask_Cache_Entry* entry;
};

// The cache's list is private; tests reach it only through here, to check it and to read it.
struct Mask_Cache_Test_Access {
    // What is wrong with the list, or an empty string: head and tail null together, every prev
    // link naming the entry before (so the walk back from tail meets the same entries), no more
    // entries than the capacity and count saying how many, every entry a built mask, and no
    // region listed twice at one window size.
    static std::string list_fault(const Mask_Cache& cache);
    // The masks from the most recently used to the least; empty when the list is not whole.
    static std::vector<Listed_Mask> listed(const Mask_Cache& cache);
    // Makes every listed mask one whose open rows and columns are not known, as a mask view may be:
    // writers then read every bit of it.
    static void forget_extents(Mask_Cache& cache);
    // The open runs of the most recent mask, for a test that changes its bits to keep true;
    // null when the cache is empty.
    static Pixel_Span* open_runs(Mask_Cache& cache);
};

inline std::string check_cache_list(const Mask_Cache& cache) {
    return Mask_Cache_Test_Access::list_fault(cache);
}

inline ::testing::AssertionResult cache_list_intact(const Mask_Cache& cache) {
    const std::string fault = check_cache_list(cache);
    if (fault.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

inline std::vector<Listed_Mask> listed_masks(const Mask_Cache& cache) {
    return Mask_Cache_Test_Access::listed(cache);
}

// The keys of listed_masks, most recent first.
std::vector<std::int32_t> listed_keys(const Mask_Cache& cache);

// The pointer the set's "Mask Cache" holds; null when it holds none.
void* named_cache(const Filter_Option_Set& set);
