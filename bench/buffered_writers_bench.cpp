// The eight colour-buffer writers against the memcpy limit of the same bytes, measured in the
// same run. The masked ones draw through the mask of a clip polygon, a five-pointed star that
// covers about a third of the window. x_memcpy above 1 is faster than copying the image once.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/writer_bench_support.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/image_writers.h"

namespace {

using namespace writer_bench;

// The star's corners, alternating outer and inner, centred on the window.
std::vector<VX_Point> star(std::int64_t width, std::int64_t height) {
    std::vector<VX_Point> corners;
    const double cx = static_cast<double>(width) / 2, cy = static_cast<double>(height) / 2;
    const double outer = 0.48 * static_cast<double>(std::min(width, height));
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : outer * 0.45;
        const double a = 3.14159265358979 * (0.5 + 0.2 * k);
        corners.push_back({static_cast<float>(cx + r * std::cos(a)),
                           static_cast<float>(cy + r * std::sin(a)), 0.0f});
    }
    return corners;
}

// Odd-even rule at the pixel's centre.
bool inside(const std::vector<VX_Point>& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

void BM_write(benchmark::State& state) {
    const Image_Writer& writer = buffer_writers[static_cast<std::size_t>(state.range(0))];
    const auto source = static_cast<Source>(state.range(1));
    const std::int64_t width = state.range(2), height = state.range(3);
    const bool is_rgb32 = writer.traits.rgb32;
    const bool masked = writer.traits.masked;
    const std::int64_t size = is_rgb32 ? 4 : 1;
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);

    VX_Owner owner;
    VX_Renderer_Options options;
    VX_Renderer_Data downstream(&owner, options);
    Image_Filter_Renderer renderer(&downstream);
    for (std::int32_t k = 0; k < 256; ++k)
        renderer.inverse_index[k] = static_cast<std::uint8_t>(255 - k);
    renderer.inverse_ready = true;
    renderer.color_buffer = VX_Shared_Image(
            w, h, is_rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 0, nullptr, false);

    VX_Rendition rendition;
    if (masked) {
        const std::vector<VX_Point> polygon = star(width, height);
        rendition.clip_region = contour_set({polygon});
        renderer.mask_cache = Mask_Cache::create();
        auto* entry = new Mask_Cache_Entry;
        entry->image = VX_Shared_Image(w, h, VX_Image_Format_Mask_1bit, 0, nullptr, false);
        entry->key = rendition.clip_region->id;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                if (!inside(polygon, x + 0.5, y + 0.5))
                    entry->image->rows[y][x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        renderer.mask_cache->head = renderer.mask_cache->tail = entry;
        renderer.mask_cache->count = 1;
    }

    const std::vector<std::uint8_t> bytes = make_pixels(width, height, size, source);
    const VX_DCI_Point start{0, h - 1, 0.0f};
    const VX_DCI_Point end{w - 1, 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(width * size);
    const Image_Call call{&rendition, start, end, row_bytes, bytes.data(), start};

    const double limit = memcpy_seconds(bytes.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        writer.write(renderer, call);
        benchmark::DoNotOptimize(renderer.color_buffer->rows[0]);
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, width * height, width * height * size);
}

// Registered by name, so that each line of the report names the writer and the source.
const bool registered = [] {
    for (std::int64_t writer = 0; writer < std::ssize(buffer_writers); ++writer) {
        for (std::int64_t source : {opaque, half}) {
            for (std::int64_t side : {1920, 256}) {
                const std::int64_t height = side == 1920 ? 1080 : 256;
                const std::string name =
                        std::string(buffer_writers[static_cast<std::size_t>(writer)].name) + "/" +
                        source_names[source] + "/" + std::to_string(side) + "x" +
                        std::to_string(height);
                benchmark::RegisterBenchmark(name.c_str(), BM_write)
                        ->Args({writer, source, side, height});
            }
        }
        // Whole small calls, where the fixed cost of a call shows.
        for (std::int64_t side : {16, 1})
            benchmark::RegisterBenchmark(
                    (std::string(buffer_writers[static_cast<std::size_t>(writer)].name) +
                     "/one_call/" + std::to_string(side) + "x" + std::to_string(side))
                            .c_str(),
                    BM_write)
                    ->Args({writer, opaque, side, side});
    }
    return true;
}();

} // namespace
