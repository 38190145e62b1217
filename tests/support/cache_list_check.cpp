#include "tests/support/cache_list_check.h"

#include <cstdint>

#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"

std::string check_cache_list(const Mask_Cache& cache) {
    std::int32_t n = 0;
    const Mask_Cache_Entry* prev = nullptr;
    for (const Mask_Cache_Entry* e = cache.head; e != nullptr; prev = e, e = e->next) {
        if (e->prev != prev)
            return "cache entry's prev is not the entry before it";
        if (++n > cache.capacity)
            return "more cache entries than the capacity";
        for (const Mask_Cache_Entry* f = cache.head; f != e; f = f->next)
            if (f->key == e->key)
                return "two cache entries with key " + std::to_string(e->key);
    }
    if (prev != cache.tail)
        return "cache tail is not its last entry";
    if (n != cache.count)
        return "cache count " + std::to_string(cache.count) + " for " + std::to_string(n) +
               " entries";
    return "";
}
