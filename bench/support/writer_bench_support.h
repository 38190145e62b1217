#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <vector>

// What the writer benchmarks share: the memcpy limit measured in the same run, and the
// sources they draw.
namespace writer_bench {

enum Source : std::int64_t { opaque, half };
inline constexpr const char* source_names[] = {"opaque", "half"};

inline constexpr std::uint8_t magic = 245;

// Seconds one memcpy of bytes takes here and now: the best of a few batches.
double memcpy_seconds(std::size_t bytes);

// width x height pixels of size bytes, rows tightly packed: all opaque, or half transparent
// in alternating runs of 1 to 64 pixels (alpha 0, or the magic index).
std::vector<std::uint8_t>
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source);

// Times the benchmark loop itself, so that the ratio to memcpy uses the same clock.
class Loop_Timer {
public:
    Loop_Timer() : start_(std::chrono::steady_clock::now()) {}

    // Sets x_memcpy (above 1: faster than one memcpy of the image's bytes) and the rates.
    void report(benchmark::State& state,
                double memcpy_limit,
                std::int64_t pixels,
                std::int64_t bytes) const;

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace writer_bench
