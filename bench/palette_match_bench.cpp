// Mapping a 1920 x 1080 32-bit image to palette indices as the stand-in host does for mapped
// colour, measured against the memory limit of the same run: one memcpy of the image's bytes.
// x_memcpy above 1 would be faster than that copy. Noise gives every pixel a new colour, so a
// third of them fall in cells with more than one candidate and a remembered colour spares
// nothing; the gradient repeats each colour a few times, as drawings and photographs do.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/limits.h"
#include "host/standin/palette_match.h"

namespace {

constexpr std::int32_t width = 1920;
constexpr std::int32_t height = 1080;
constexpr std::size_t pixel_count = std::size_t{width} * height;

std::vector<VX_RGB32> noise() {
    std::mt19937 random(7);
    std::vector<VX_RGB32> pixels(pixel_count);
    for (VX_RGB32& p : pixels) {
        const std::uint32_t bits = random();
        p = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), 255};
    }
    return pixels;
}

std::vector<VX_RGB32> gradient() {
    std::vector<VX_RGB32> pixels;
    pixels.reserve(pixel_count);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back({static_cast<std::uint8_t>(x * 255 / (width - 1)),
                              static_cast<std::uint8_t>(y * 255 / (height - 1)),
                              static_cast<std::uint8_t>((x + y) * 127 / (width + height - 2)),
                              255});
    return pixels;
}

// The command-line host's palette for true-colour inputs: a 6 x 7 x 6 cube and four greys.
VX_Palette_Data cube_palette() {
    VX_Palette_Data palette;
    std::int32_t i = 0;
    for (std::int32_t r = 0; r < 6; ++r)
        for (std::int32_t g = 0; g < 7; ++g)
            for (std::int32_t b = 0; b < 6; ++b)
                palette.entries[i++].color = {static_cast<std::uint8_t>(r * 51),
                                              static_cast<std::uint8_t>(g * 255 / 6),
                                              static_cast<std::uint8_t>(b * 51), 255};
    for (const std::uint8_t grey : {64, 96, 160, 192})
        palette.entries[i++].color = {grey, grey, grey, 255};
    return palette;
}

double memcpy_limit() {
    static const double seconds = writer_bench::memcpy_seconds(pixel_count * sizeof(VX_RGB32));
    return seconds;
}

// Every pixel through one matcher, as the standard routine maps a row; rows is how many of
// the image's rows a pass maps.
template <class Map>
void map_image(benchmark::State& state,
               const std::vector<VX_RGB32>& pixels,
               std::int32_t rows,
               Map map) {
    const VX_Palette_Data palette = cube_palette();
    std::vector<std::uint8_t> indices(pixel_count);
    const std::size_t count = std::size_t{width} * static_cast<std::size_t>(rows);
    map(palette, pixels.data(), indices.data(), count); // the table is built before timing
    memcpy_limit();
    const writer_bench::Loop_Timer timer;
    for (auto _ : state) {
        map(palette, pixels.data(), indices.data(), count);
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    // The limit of a whole image, scaled to the part mapped.
    timer.report(state, memcpy_limit() * static_cast<double>(rows) / height,
                 static_cast<std::int64_t>(count),
                 static_cast<std::int64_t>(count * sizeof(VX_RGB32)));
}

void with_table(const VX_Palette_Data& palette,
                const VX_RGB32* pixels,
                std::uint8_t* indices,
                std::size_t count) {
    // The standard routine hands over runs of at most 1024 pixels.
    const vx_standin::Palette_Matcher matcher(palette);
    for (std::size_t done = 0; done < count; done += 1024)
        matcher.map(pixels + done, indices + done, std::min<std::size_t>(1024, count - done));
}

void by_full_search(const VX_Palette_Data& palette,
                    const VX_RGB32* pixels,
                    std::uint8_t* indices,
                    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = vx_standin::nearest_palette_index(palette, pixels[i]);
}

void BM_palette_map_noise(benchmark::State& state) {
    map_image(state, noise(), height, with_table);
}
void BM_palette_map_gradient(benchmark::State& state) {
    map_image(state, gradient(), height, with_table);
}
// What the table replaces, on a tenth of the image: it is that slow.
void BM_palette_full_search_noise(benchmark::State& state) {
    map_image(state, noise(), height / 10, by_full_search);
}
void BM_palette_table_build(benchmark::State& state) {
    const VX_Palette_Data palette = cube_palette();
    for (auto _ : state)
        benchmark::DoNotOptimize(vx_standin::Palette_Index_Table(palette).candidate_count());
}

BENCHMARK(BM_palette_map_noise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_palette_map_gradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_palette_full_search_noise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_palette_table_build)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
