#pragma once

#include <cstdint>

// Calls of the global operator new (plain, array and nothrow) made on this thread so far, by
// the test programme, the module linked into it and the stand-in host alike: the test
// programme replaces those operators to count them.
std::int64_t heap_allocations();
