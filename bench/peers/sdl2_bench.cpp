// SDL2 as a yardstick for the indexed writers, measured in the same run: the same 8-bit source
// images blitted with the magic index as colour key onto a surface of their size and palette
// (beside write_index8), and the 16 x 16 blit whose time every 16 x 16 handler call is held
// under. x_memcpy is counted as the writers' benchmarks count it.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/limits.h"
#include "bench/support/placed_buffer.h"
#include "bench/support/sources.h"

namespace {

using namespace writer_bench;

struct Free_Surface {
    void operator()(SDL_Surface* surface) const noexcept { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, Free_Surface>;

Surface index8_surface(std::uint8_t* pixels, int width, int height) {
    return Surface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 8, width,
                                                      SDL_PIXELFORMAT_INDEX8));
}

void blit_color_key(benchmark::State& state, Source source, int width, int height) {
    const Placed_Buffer pixels = make_pixels(width, height, 1, source);
    const Placed_Buffer target(pixels.size());
    const Surface from = index8_surface(pixels.data(), width, height);
    const Surface to = index8_surface(target.data(), width, height);
    // One palette for both, so that the blit copies indices rather than maps them.
    if (!from || !to || SDL_SetSurfacePalette(to.get(), from->format->palette) != 0 ||
        SDL_SetColorKey(from.get(), SDL_TRUE, magic) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const double limit = memcpy_seconds(pixels.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        if (SDL_BlitSurface(from.get(), nullptr, to.get(), nullptr) != 0) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, std::int64_t{width} * height,
                 static_cast<std::int64_t>(pixels.size()));
}

const bool registered = [] {
    constexpr int sizes[][2] = {{1920, 1080}, {256, 256}, {4096, 4096}, {16, 16}};
    for (const Source source : {opaque, half}) {
        for (const auto& size : sizes) {
            const std::string name = std::string("peer_sdl2_color_key/") + source_names[source] +
                                     "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            const int width = size[0], height = size[1];
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                blit_color_key(state, source, width, height);
            });
        }
    }
    return true;
}();

} // namespace
