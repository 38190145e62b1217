// Whole handler calls through the plug-in's action table, as a host makes them: a small image
// at the centre of an established 1920 x 1080 window, drawn again and again. Besides the time
// a call takes, the counters say what it did per call: heap allocations, retains of counted
// objects (each a lock and an unlock of the host's object lock) and clip masks built.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/call_counts.h"
#include "bench/support/clip_shapes.h"
#include "bench/support/placed_buffer.h"
#include "bench/support/sources.h"
#include "host/standin/framebuffer_renderer.h"
#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/window_chain.h"

namespace {

using namespace writer_bench;

constexpr std::int32_t window_width = 1920;
constexpr std::int32_t window_height = 1080;

// Every case's window: a colour an index.
VX_Palette_Data window_palette() {
    VX_Palette_Data palette;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette.entries[i].color = {level, static_cast<std::uint8_t>(255 - i), level, 255};
    }
    return palette;
}

// star: a star the image lies inside, away from its edges; diagonal: a triangle whose long
// edge crosses the image, so that the mask suppresses part of most of its rows.
enum class Clip { none, star, diagonal, changing };

struct Handler_Case {
    const char* name;
    bool rgb32;
    // Whether the framebuffer publishes a colour buffer for the plug-in to write into.
    bool buffered;
    bool hatched;
    Clip clip;
};

// The handler establishment must have installed for the case; another one fails the case
// rather than measure something its name does not say.
VX_Action_Function expected_handler(const Handler_Case& c) {
    namespace A = VX_Actions;
    using R = Image_Filter_Renderer;
    if (c.rgb32)
        return c.buffered ? vx_action_function<A::Draw_DCI_RGB32_Image>(&R::draw_rgb32_buffered)
                          : vx_action_function<A::Draw_DCI_RGB32_Image>(&R::draw_rgb32_forwarded);
    return c.buffered ? vx_action_function<A::Draw_DCI_Index8_Image>(&R::draw_index8_buffered)
                      : vx_action_function<A::Draw_DCI_Index8_Image>(&R::draw_index8_forwarded);
}

// Clip regions that all hold the window's centre: the whole window and four rectangles, one
// more than the mask cache holds, so that taken in turn no mask built for one is still there
// when it comes round again.
std::vector<VX_Contour_Set> changing_regions() {
    std::vector<VX_Contour_Set> regions{window_region(window_width, window_height)};
    for (int i = 1; i <= 4; ++i)
        regions.push_back(rectangle_region(40.0f * i, 30.0f * i, window_width - 50.0f * i,
                                           window_height - 20.0f * i));
    return regions;
}

void draw_handler(benchmark::State& state,
                  const Handler_Case& c,
                  Source source,
                  std::int32_t side) {
    const VX_Palette_Data palette = window_palette();
    const Window_Chain chain({c.rgb32 ? VX_True_Color : VX_Mapped_Color, window_width,
                              window_height, c.buffered, &palette},
                             magic);
    Image_Filter_Renderer& plugin = chain.plugin();
    const std::int32_t action =
            c.rgb32 ? VX_Actions::Draw_DCI_RGB32_Image : VX_Actions::Draw_DCI_Index8_Image;
    if (plugin.action_table[action].function != expected_handler(c)) {
        state.SkipWithError("establishment installed another handler");
        return;
    }

    std::vector<VX_Rendition> renditions(1);
    if (c.clip == Clip::star)
        renditions[0].clip_region = star_region(window_width, window_height, 0.2);
    if (c.clip == Clip::diagonal)
        renditions[0].clip_region = contour_set({{{0.0f, 0.0f, 0.0f},
                                                  {float{window_width}, 0.0f, 0.0f},
                                                  {0.0f, float{window_height}, 0.0f}}});
    if (c.clip == Clip::changing) {
        renditions.clear();
        for (VX_Contour_Set& region : changing_regions())
            renditions.emplace_back().clip_region = region;
    }
    for (VX_Rendition& rendition : renditions)
        rendition.draw_mode =
                c.hatched ? VX_Rendition::plain_draw_mode + 1 : VX_Rendition::plain_draw_mode;

    const std::int64_t size = c.rgb32 ? 4 : 1;
    const Placed_Buffer pixels = make_pixels(side, side, size, source);
    const auto row_bytes = static_cast<std::int32_t>(side * size);
    const VX_DCI_Point start{window_width / 2 - side / 2, window_height / 2 + side / 2 - 1, 0.0f};
    const VX_DCI_Point end{start.x + side - 1, start.y - side + 1, 0.0f};
    const auto draw = [&](const VX_Rendition& rendition) {
        chain.draw(rendition, start, end, row_bytes, pixels.data(), c.rgb32);
    };

    // A mask for a clip that does not change is built before the timing starts.
    for (const VX_Rendition& rendition : renditions)
        draw(rendition);
    std::size_t next = 0;
    const Call_Counts before = call_counts();
    for (auto _ : state) {
        draw(renditions[next]);
        next = next + 1 == renditions.size() ? 0 : next + 1;
        benchmark::ClobberMemory();
    }
    report_per_call(state, before);
    state.SetItemsProcessed(state.iterations() * side * side);
}

// clang-format off
constexpr Handler_Case handler_cases[] = {
    {"draw_rgb32_buffered/plain",         true,  true,  false, Clip::none},
    {"draw_rgb32_buffered/hatched",       true,  true,  true,  Clip::none},
    {"draw_rgb32_buffered/masked",        true,  true,  false, Clip::star},
    {"draw_rgb32_buffered/masked_edge",   true,  true,  false, Clip::diagonal},
    {"draw_index8_buffered/plain",        false, true,  false, Clip::none},
    {"draw_index8_buffered/masked",       false, true,  false, Clip::star},
    {"draw_index8_buffered/masked_edge",  false, true,  false, Clip::diagonal},
    {"draw_index8_forwarded/plain",       false, false, false, Clip::none},
    {"draw_rgb32_forwarded/plain",        true,  false, false, Clip::none},
};
// A clip that is a new rectangle, or the whole window, on every call.
constexpr Handler_Case clip_change_case =
    {"draw_rgb32_buffered/clip_change", true, true, false, Clip::changing};
// clang-format on

void register_case(const Handler_Case& c, Source source, std::int32_t side) {
    const std::string name = std::string(c.name) + "/" + source_names[source] + "/" +
                             std::to_string(side) + "x" + std::to_string(side);
    benchmark::RegisterBenchmark(name.c_str(), [&c, source, side](benchmark::State& state) {
        draw_handler(state, c, source, side);
    });
}

const bool registered = [] {
    for (const Handler_Case& c : handler_cases) {
        register_case(c, opaque, 1);
        register_case(c, opaque, 16);
        register_case(c, half, 16);
    }
    register_case(clip_change_case, opaque, 1);
    return true;
}();

} // namespace
