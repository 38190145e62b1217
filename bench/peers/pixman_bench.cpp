// pixman as a yardstick for the 32-bit writers, measured in the same run: the same source
// images composited OVER a buffer of their size, without a mask (beside write_rgb32) and with
// an a1 mask that covers the whole image (beside write_rgb32_masked/window). x_memcpy is
// counted as the writers' benchmarks count it. The writers take every pixel of alpha other than
// 0 as opaque; pixman blends by alpha, so its sources carry alpha 255 there: the same image to
// the writers, and pixman's own fast case of a sprite (a copy where alpha is 255, nothing where
// it is 0).
#include <benchmark/benchmark.h>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <pixman.h>
#include <string>

#include "bench/support/limits.h"
#include "bench/support/placed_buffer.h"
#include "bench/support/sources.h"

namespace {

using namespace writer_bench;

struct Unref {
    void operator()(pixman_image_t* image) const noexcept { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, Unref>;

// A pixel's bytes are red, green, blue, alpha in memory, which on a little-endian processor is
// pixman's a8b8g8r8.
constexpr pixman_format_code_t rgb32_format =
        std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;

void composite_over(benchmark::State& state, Source source, int width, int height, bool a1) {
    const int row_bytes = width * 4;
    const Placed_Buffer pixels = make_pixels(width, height, 4, source);
    for (std::size_t alpha = 3; alpha < pixels.size(); alpha += 4)
        if (pixels.data()[alpha] != 0)
            pixels.data()[alpha] = 0xFF;
    const Placed_Buffer target(pixels.size());
    const Image from(pixman_image_create_bits(rgb32_format, width, height,
                                              reinterpret_cast<std::uint32_t*>(pixels.data()),
                                              row_bytes));
    const Image to(pixman_image_create_bits(rgb32_format, width, height,
                                            reinterpret_cast<std::uint32_t*>(target.data()),
                                            row_bytes));
    Image mask;
    if (a1) {
        // Every bit set: every pixel of the image is covered, as by a mask of the whole window.
        mask.reset(pixman_image_create_bits(PIXMAN_a1, width, height, nullptr, 0));
        if (mask) {
            std::memset(pixman_image_get_data(mask.get()), 0xFF,
                        static_cast<std::size_t>(pixman_image_get_stride(mask.get())) *
                                static_cast<std::size_t>(height));
        }
    }
    if (!from || !to || (a1 && !mask)) {
        state.SkipWithError("pixman made no image");
        return;
    }
    const double limit = memcpy_seconds(pixels.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, from.get(), mask.get(), to.get(), 0, 0, 0, 0, 0, 0,
                                 width, height);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, std::int64_t{width} * height,
                 static_cast<std::int64_t>(pixels.size()));
}

const bool registered = [] {
    constexpr int sizes[][2] = {{1920, 1080}, {256, 256}, {4096, 4096}};
    for (const Source source : {opaque, half}) {
        for (const auto& size : sizes) {
            const std::string tail = std::string("/") + source_names[source] + "/" +
                                     std::to_string(size[0]) + "x" + std::to_string(size[1]);
            for (const bool a1 : {false, true}) {
                const std::string name = (a1 ? "peer_pixman_over_a1" : "peer_pixman_over") + tail;
                const int width = size[0], height = size[1];
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    composite_over(state, source, width, height, a1);
                });
            }
        }
    }
    return true;
}();

} // namespace
