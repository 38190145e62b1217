// The eight colour-buffer writers against the memcpy limit of the same bytes, measured in the
// same run. The masked ones draw through the mask the cache builds for a clip polygon, a
// five-pointed star that covers about a third of the window, so that they skip what it leaves
// out as they would in use. x_memcpy above 1 is faster than copying the image once.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/writer_bench_support.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"

namespace {

using namespace writer_bench;

enum Writer : std::int64_t {
    rgb32,
    rgb32_hatched,
    index8,
    index8_hatched,
    rgb32_masked,
    rgb32_masked_hatched,
    index8_masked,
    index8_masked_hatched
};

constexpr const char* writer_names[] = {"write_rgb32",         "write_rgb32_hatched",
                                        "write_index8",        "write_index8_hatched",
                                        "write_rgb32_masked",  "write_rgb32_masked_hatched",
                                        "write_index8_masked", "write_index8_masked_hatched"};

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

void BM_write(benchmark::State& state) {
    const auto writer = static_cast<Writer>(state.range(0));
    const auto source = static_cast<Source>(state.range(1));
    const std::int64_t width = state.range(2), height = state.range(3);
    const bool is_rgb32 = writer == rgb32 || writer == rgb32_hatched || writer == rgb32_masked ||
                          writer == rgb32_masked_hatched;
    const bool masked = writer >= rgb32_masked;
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
        rendition.clip_region =
                VX_Contour_Set(static_cast<std::int32_t>(polygon.size()), polygon.data(), true);
        // Built as the module builds it, so that the writers know where the star is visible.
        renderer.mask_cache = Mask_Cache::create();
        renderer.mask_cache->find_or_build(rendition.clip_region, w, h);
    }

    const std::vector<std::uint8_t> bytes = make_pixels(width, height, size, source);
    const VX_DCI_Point start{0, h - 1, 0.0f};
    const VX_DCI_Point end{w - 1, 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(width * size);
    const auto* rgb32_pixels = reinterpret_cast<const VX_RGB32*>(bytes.data());
    const std::uint8_t* index8_pixels = bytes.data();

    const double limit = memcpy_seconds(bytes.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        switch (writer) {
        case rgb32:
            renderer.write_rgb32(&rendition, start, end, row_bytes, rgb32_pixels);
            break;
        case rgb32_hatched:
            renderer.write_rgb32_hatched(&rendition, start, end, row_bytes, rgb32_pixels, start);
            break;
        case index8:
            renderer.write_index8(&rendition, start, end, row_bytes, index8_pixels);
            break;
        case index8_hatched:
            renderer.write_index8_hatched(&rendition, start, end, row_bytes, index8_pixels, start);
            break;
        case rgb32_masked:
            renderer.write_rgb32_masked(&rendition, start, end, row_bytes, rgb32_pixels);
            break;
        case rgb32_masked_hatched:
            renderer.write_rgb32_masked_hatched(&rendition, start, end, row_bytes, rgb32_pixels,
                                                start);
            break;
        case index8_masked:
            renderer.write_index8_masked(&rendition, start, end, row_bytes, index8_pixels);
            break;
        case index8_masked_hatched:
            renderer.write_index8_masked_hatched(&rendition, start, end, row_bytes, index8_pixels,
                                                 start);
            break;
        }
        benchmark::DoNotOptimize(renderer.color_buffer->rows[0]);
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, width * height, width * height * size);
}

// Registered by name, so that each line of the report names the writer and the source.
const bool registered = [] {
    for (std::int64_t writer = rgb32; writer <= index8_masked_hatched; ++writer) {
        for (std::int64_t source : {opaque, half}) {
            for (std::int64_t side : {1920, 256}) {
                const std::int64_t height = side == 1920 ? 1080 : 256;
                const std::string name = std::string(writer_names[writer]) + "/" +
                                         source_names[source] + "/" + std::to_string(side) + "x" +
                                         std::to_string(height);
                benchmark::RegisterBenchmark(name.c_str(), BM_write)
                        ->Args({writer, source, side, height});
            }
        }
    }
    return true;
}();

} // namespace
