/*
 * Supplies the benchmarks with a baseline, an input image and a final report. The seconds from
 * memcpy_seconds are meant to come back as memcpy_limit in Loop_Timer::report, which divides them
 * by the mean time of one iteration. Both sides read steady_clock, so the ratio compares like with
 * like.
 */
#include "bench/support/writer_bench_support.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace writer_bench {

double memcpy_seconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    using Clock = std::chrono::steady_clock;
    // An untimed first copy, so that page faults and cold caches don't count against the first
    // batch.
    std::memcpy(to.data(), from.data(), bytes);
    double best = 1e30;
    std::int64_t reps = 1;
    for (int batch = 0; batch < 8; ++batch) {
        const auto t0 = Clock::now();
        for (std::int64_t r = 0; r < reps; ++r) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const double per = std::chrono::duration<double>(Clock::now() - t0).count() /
                           static_cast<double>(reps);
        best = std::min(best, per);
        // Sizes the next batch to last about 5 ms: at 1 us a copy, 5000 copies. Copies slower than
        // 5 ms still run once.
        reps = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.005 / per));
    }
    return best;
}

std::vector<std::uint8_t>
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * size));
    // The fixed seed makes repeated runs draw the same image.
    std::mt19937 random(12345);
    // Values span 1 to 200, so no byte is a zero alpha or equals magic (245).
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random() % 200 + 1);
    if (source != half)
        return bytes;
    std::uniform_int_distribution<std::int64_t> length(1, 64);
    for (std::int64_t y = 0; y < height; ++y) {
        bool transparent = (random() & 1) != 0;
        for (std::int64_t x = 0; x < width;) {
            // Cuts the run at the row's end; each row draws its starting state anew.
            const std::int64_t stop = std::min(width, x + length(random));
            for (; x < stop; ++x) {
                if (!transparent)
                    continue;
                std::uint8_t* pixel = &bytes[static_cast<std::size_t>((y * width + x) * size)];
                if (size == 4)
                    pixel[3] = 0;
                else
                    *pixel = magic;
            }
            transparent = !transparent;
        }
    }
    return bytes;
}

void Loop_Timer::report(benchmark::State& state,
                        double memcpy_limit,
                        std::int64_t pixels,
                        std::int64_t bytes) const {
    // Counts everything since construction, so build the timer right before the loop.
    const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // At least 1, which keeps the division below defined when no iteration ran.
    const double iterations =
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * bytes);
    // With a 2 ms memcpy and 1 ms an iteration, this gives 2.
    state.counters["x_memcpy"] = memcpy_limit / (elapsed / iterations);
}

} // namespace writer_bench
