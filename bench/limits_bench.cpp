// The memory limits every writer and the mask build are measured against in the same run:
// copying an image's pixels, and setting a 1-bit mask of the window, between buffers placed
// 64 bytes past a page boundary so that the copy runs at full speed at every size.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

#include "bench/support/placed_buffer.h"

namespace {

using writer_bench::Placed_Buffer;

void copy_limit(benchmark::State& state, std::int64_t bytes_per_pixel) {
    const std::int64_t bytes = state.range(0) * state.range(1) * bytes_per_pixel;
    const Placed_Buffer source(static_cast<std::size_t>(bytes), 0x5A);
    const Placed_Buffer target(static_cast<std::size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_memcpy_rgb32(benchmark::State& state) {
    copy_limit(state, 4);
}
void BM_memcpy_index8(benchmark::State& state) {
    copy_limit(state, 1);
}

void BM_memset_mask(benchmark::State& state) {
    const std::int64_t row_bytes = (state.range(0) + 63) / 64 * 8;
    const Placed_Buffer mask(static_cast<std::size_t>(row_bytes * state.range(1)));
    for (auto _ : state) {
        std::memset(mask.data(), 0xFF, mask.size());
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mask.size()));
}

} // namespace

BENCHMARK(BM_memcpy_rgb32)->Args({1920, 1080})->Args({256, 256})->Args({4096, 4096});
BENCHMARK(BM_memcpy_index8)->Args({1920, 1080})->Args({256, 256})->Args({4096, 4096});
BENCHMARK(BM_memset_mask)->Args({1920, 1080})->Args({256, 256})->Args({4096, 4096});
