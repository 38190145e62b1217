// The eight colour-buffer writers against the memcpy limit of the same bytes, measured in the
// same run; x_memcpy above 1 is faster than copying the image once. The masked ones draw
// through the mask the cache builds for a clip region: the whole window, the window cut into
// strips by a slit every 200 columns, or a star covering 20, 5 or 1 % of it. The whole window's
// rows each lie in one open run of the mask, and go to the unmasked loops; the strips' cross
// several, and measure the masked loops on a mask with few set bits. visible is the fraction of
// an opaque image that reaches the buffer, so that a mask that went missing or changed shape
// shows in the report.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/clip_shapes.h"
#include "bench/support/limits.h"
#include "bench/support/sources.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/image_writers.h"
#include "tests/support/renderer_state.h"

namespace {

using namespace writer_bench;

struct Mask_Shape {
    const char* name;
    // Of the window's area; 1 is the whole window.
    double fraction;
    // Columns between the slits of a strips mask; 0 for the other shapes.
    std::int32_t strip_pitch = 0;
};
// clang-format off
constexpr Mask_Shape window_mask  = {"window",  1.00};
constexpr Mask_Shape star_20_mask = {"star_20", 0.20};
constexpr Mask_Shape star_5_mask  = {"star_5",  0.05};
constexpr Mask_Shape star_1_mask  = {"star_1",  0.01};
constexpr Mask_Shape strips_mask  = {"strips",  1.00, 200};
// clang-format on

VX_Contour_Set clip_region(const Mask_Shape& mask, std::int32_t width, std::int32_t height) {
    if (mask.strip_pitch > 0)
        return strips_region(width, height, mask.strip_pitch);
    if (mask.fraction >= 1.0)
        return window_region(width, height);
    return star_region(width, height, mask.fraction);
}

struct Write_Case {
    const Image_Writer* writer;
    Source source;
    std::int32_t width;
    std::int32_t height;
    // Masked writers only.
    Mask_Shape mask;
};

std::int64_t pixel_bytes(const Image_Writer& writer) {
    return writer.traits.rgb32 ? 4 : 1;
}

void clear(const VX_Image_Data& buffer, std::int64_t size) {
    for (std::int32_t y = 0; y < buffer.height; ++y)
        std::memset(buffer.rows[y], 0, static_cast<std::size_t>(buffer.width * size));
}

// Every source pixel has a byte other than zero, and so does its hatched form.
double drawn_fraction(const VX_Image_Data& buffer, std::int64_t size) {
    std::int64_t drawn = 0;
    for (std::int32_t y = 0; y < buffer.height; ++y)
        for (std::int64_t x = 0; x < buffer.width; ++x)
            for (std::int64_t b = 0; b < size; ++b)
                if (buffer.rows[y][x * size + b] != 0) {
                    ++drawn;
                    break;
                }
    return static_cast<double>(drawn) / (static_cast<double>(buffer.width) * buffer.height);
}

void write_image(benchmark::State& state, const Write_Case& c) {
    const Image_Writer& writer = *c.writer;
    const std::int64_t size = pixel_bytes(writer);
    const std::int32_t w = c.width, h = c.height;

    VX_Owner owner;
    VX_Renderer_Options options;
    VX_Renderer_Data downstream(&owner, options);
    Image_Filter_Renderer renderer(&downstream);
    for (std::int32_t k = 0; k < 256; ++k)
        state_of(renderer).inverse_index[k] = static_cast<std::uint8_t>(255 - k);
    state_of(renderer).inverse_ready = true;
    // Masks are cached per window size: the renderer looks for one of its own window's.
    state_of(renderer).window_width = w;
    state_of(renderer).window_height = h;
    state_of(renderer).color_buffer = VX_Shared_Image(
            w, h, size == 4 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 0, nullptr, false);
    if (!state_of(renderer).color_buffer || state_of(renderer).color_buffer->rows == nullptr) {
        state.SkipWithError("no memory for the colour buffer");
        return;
    }

    VX_Rendition rendition;
    if (writer.traits.masked) {
        rendition.clip_region = clip_region(c.mask, w, h);
        state_of(renderer).mask_cache = Mask_Cache::create();
        if (!state_of(renderer).mask_cache ||
            !state_of(renderer).mask_cache->find_or_build(rendition.clip_region, w, h)) {
            state.SkipWithError("the cache built no mask for the clip region");
            return;
        }
    }

    const VX_DCI_Point start{0, h - 1, 0.0f};
    const VX_DCI_Point end{w - 1, 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(w * size);
    const Placed_Buffer opaque_pixels = make_pixels(w, h, size, opaque);
    clear(*state_of(renderer).color_buffer, size);
    writer.write(renderer, {&rendition, start, end, row_bytes, opaque_pixels.data(), start});
    const double visible = drawn_fraction(*state_of(renderer).color_buffer, size);
    // Every case draws some of an opaque image; one that draws none measures a writer that
    // stopped early (a mask not found, say), not the loops its name says.
    if (visible == 0.0) {
        state.SkipWithError("the writer drew nothing of an opaque image");
        return;
    }

    const Placed_Buffer pixels = make_pixels(w, h, size, c.source);
    const Image_Call call{&rendition, start, end, row_bytes, pixels.data(), start};
    const double limit = memcpy_seconds(pixels.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        writer.write(renderer, call);
        benchmark::DoNotOptimize(state_of(renderer).color_buffer->rows[0]);
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, std::int64_t{w} * h, static_cast<std::int64_t>(pixels.size()));
    state.counters["visible"] = visible;
}

// The unmasked writers keep the names their arguments give them.
void BM_write(benchmark::State& state) {
    write_image(state,
                {&buffer_writers[static_cast<std::size_t>(state.range(0))],
                 static_cast<Source>(state.range(1)), static_cast<std::int32_t>(state.range(2)),
                 static_cast<std::int32_t>(state.range(3)), window_mask});
}

std::string size_name(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

const bool registered = [] {
    // 256 x 256 lives in the L2, 1920 x 1080 in the shared L3, 4096 x 4096 in neither.
    constexpr std::int32_t sizes[][2] = {{1920, 1080}, {256, 256}, {4096, 4096}};
    for (std::size_t writer = 0; writer < buffer_writers.size(); ++writer) {
        const Image_Writer& w = buffer_writers[writer];
        for (const Source source : {opaque, half, scattered}) {
            for (const auto& size : sizes) {
                // Scattered transparency is the worst case of a branch per vector: the window's
                // size says what it costs.
                if (source == scattered && size[0] != 1920)
                    continue;
                if (!w.traits.masked) {
                    const std::string name = std::string(w.name) + "/" + source_names[source] +
                                             "/" + size_name(size[0], size[1]);
                    benchmark::RegisterBenchmark(name.c_str(), BM_write)
                            ->Args({static_cast<std::int64_t>(writer), source, size[0], size[1]});
                    continue;
                }
                for (const Mask_Shape& mask :
                     {window_mask, strips_mask, star_20_mask, star_5_mask, star_1_mask}) {
                    // The small stars measure how cost follows the visible part: one writer of
                    // each pixel kind at the window's size says it.
                    if ((mask.fraction < 0.2) && (w.traits.hatched || size[0] != 1920))
                        continue;
                    const Write_Case c{&w, source, size[0], size[1], mask};
                    const std::string name = std::string(w.name) + "/" + mask.name + "/" +
                                             source_names[source] + "/" +
                                             size_name(size[0], size[1]);
                    benchmark::RegisterBenchmark(
                            name.c_str(), [c](benchmark::State& state) { write_image(state, c); });
                }
            }
        }
        // Whole small calls, where the fixed cost of a call shows; masked ones through the
        // mask of their whole window.
        for (std::int64_t side : {16, 1})
            benchmark::RegisterBenchmark(
                    (std::string(w.name) + "/one_call/" + size_name(side, side)).c_str(), BM_write)
                    ->Args({static_cast<std::int64_t>(writer), opaque, side, side});
    }
    return true;
}();

} // namespace
