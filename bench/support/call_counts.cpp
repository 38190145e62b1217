#include "bench/support/call_counts.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/standin/standin.h"

namespace {

std::atomic<std::int64_t> operator_new_calls{0};

void* allocate(std::size_t size, std::size_t alignment) {
    operator_new_calls.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the check below would take for exhausted memory.
    size = size > 0 ? size : 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    void* block =
            alignment <= alignof(std::max_align_t)
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

// Replacing these two counts every new-expression of the program, the host library's included;
// the array and nothrow forms reach them.
void* operator new(std::size_t size) {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace writer_bench {

Call_Counts call_counts() {
    return {vx_standin::allocation_count() + operator_new_calls.load(std::memory_order_relaxed),
            vx_standin::object_counters().retains, vx_standin::contour_process_calls()};
}

void report_per_call(benchmark::State& state, const Call_Counts& before) {
    const Call_Counts after = call_counts();
    const auto per_call = [&](std::int64_t count) {
        return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    };
    // kAvgIterations divides the difference by the iteration count.
    state.counters["allocations"] = per_call(after.allocations - before.allocations);
    state.counters["retains"] = per_call(after.retains - before.retains);
    state.counters["mask_builds"] = per_call(after.mask_builds - before.mask_builds);
}

} // namespace writer_bench
