#include <atomic>

#include "host/standin/standin.h"

namespace {
std::atomic<std::int64_t> contour_process_count{0};
} // namespace

std::int64_t vx_standin::contour_process_calls() {
    return contour_process_count.load();
}

void vx_standin::note_contour_process() {
    ++contour_process_count;
}
