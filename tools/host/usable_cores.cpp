#include "usable_cores.h"

#include <algorithm>
#include <sched.h>

#include "arguments.h"

std::int32_t usable_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Without an answer, one core: a run is slower but never wrong.
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::clamp<std::int32_t>(CPU_COUNT(&cores), 1, max_threads);
}
