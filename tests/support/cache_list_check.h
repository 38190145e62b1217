#pragma once

#include <string>

class Mask_Cache;

// What is wrong with the cache's list, or an empty string: every prev link names the entry
// before, tail is the last entry, count is the number of entries and within the capacity, and
// no two entries share a key.
std::string check_cache_list(const Mask_Cache& cache);
