#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The memory limits the writers and the mask build are measured against, timed in the same
// run as what they limit, between placed buffers.
namespace writer_bench {

// Seconds one memcpy of bytes takes here and now: the best of a few batches after a warm-up,
// so that neither a clock read nor a cold cache counts.
double memcpy_seconds(std::size_t bytes);
// The same for one memset of bytes.
double memset_seconds(std::size_t bytes);

// Times the benchmark loop itself, so that a ratio to a limit uses the same clock.
class Loop_Timer {
public:
    Loop_Timer() : start_(std::chrono::steady_clock::now()) {}

    double seconds_per_iteration(const benchmark::State& state) const;
    // Sets x_memcpy (above 1: faster than one memcpy of the image's bytes) and the rates.
    void report(benchmark::State& state,
                double memcpy_limit,
                std::int64_t pixels,
                std::int64_t bytes) const;

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace writer_bench
