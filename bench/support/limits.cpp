/*
 * Measures how long a plain memcpy or memset takes and sets a benchmark loop's time against it.
 * Both limits run through one batch timer that keeps the fastest average. Loop_Timer starts its
 * clock when constructed, so it belongs directly before the loop, with the report directly after
 * it; anything in between counts as loop time.
 */
#include "bench/support/limits.h"

#include <algorithm>
#include <cstring>

#include "bench/support/placed_buffer.h"

namespace writer_bench {

namespace {

using Clock = std::chrono::steady_clock;

// Batches grow until each takes about 5 ms; the first, of one repetition, is the warm-up.
template <class Work>
double best_seconds(Work work) {
    work();
    double best = 1e30;
    std::int64_t repetitions = 1;
    for (int batch = 0; batch < 8; ++batch) {
        const auto begin = Clock::now();
        for (std::int64_t r = 0; r < repetitions; ++r) {
            work();
            benchmark::ClobberMemory();
        }
        const double each = std::chrono::duration<double>(Clock::now() - begin).count() /
                            static_cast<double>(repetitions);
        if (batch > 0)
            best = std::min(best, each);
        // Sizes the next batch from this one: 1 us each gives 5000 repetitions, while work slower
        // than 5 ms truncates to 0 and is raised to 1.
        repetitions = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.005 / each));
    }
    return best;
}

} // namespace

double memcpy_seconds(std::size_t bytes) {
    const Placed_Buffer from(bytes, 0x5A), to(bytes);
    return best_seconds([&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    });
}

double memset_seconds(std::size_t bytes) {
    const Placed_Buffer to(bytes);
    std::uint8_t value = 0;
    return best_seconds([&] {
        // The fill value changes with each call and wraps from 255 to 0.
        std::memset(to.data(), ++value, bytes);
        benchmark::DoNotOptimize(to.data());
    });
}

double Loop_Timer::seconds_per_iteration(const benchmark::State& state) const {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // At least 1, so that a loop without iterations does not divide by zero.
    return elapsed /
           static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void Loop_Timer::report(benchmark::State& state,
                        double memcpy_limit,
                        std::int64_t pixels,
                        std::int64_t bytes) const {
    const double each = seconds_per_iteration(state);
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * bytes);
    // A limit of 2 ms against 4 ms per iteration gives 0.5.
    state.counters["x_memcpy"] = memcpy_limit / each;
}

} // namespace writer_bench
