#pragma once

#include <cstdint>

// The cores this process may run on, as nproc counts them (its CPU affinity, so that taskset
// and container limits count), at least 1 and at most max_threads.
std::int32_t usable_cores();
