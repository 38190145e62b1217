// The four forwarding writers against the memcpy limit of the same bytes, measured in the same
// run. The downstream only counts the pixels it receives, so what is timed is the scan, the
// hatch and the calls themselves. x_memcpy above 1 is faster than copying the image once.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/writer_bench_support.h"
#include "host/standin/framebuffer_renderer.h"
#include "module/image_filter_renderer.h"
#include "tests/support/image_writers.h"

namespace {

class Counting_Renderer : public VX_Renderer_Data {
public:
    Counting_Renderer(VX_Owner* renderer_owner, const VX_Renderer_Options& options)
        : VX_Renderer_Data(renderer_owner, options) {
        action_table[97] = {this, vx_action_function<97>(&count_rgb32), 0, 1};
        action_table[101] = {this, vx_action_function<101>(&count_index8), 0, 1};
    }

    std::int64_t pixels = 0;

private:
    static void
    count(VX_Renderer_Data* receiver, const VX_DCI_Point* start, const VX_DCI_Point* end) {
        static_cast<Counting_Renderer*>(receiver)->pixels += end->x - start->x + 1;
    }
    static void count_rgb32(VX_Renderer_Data* receiver,
                            const VX_Rendition*,
                            const VX_DCI_Point* start,
                            const VX_DCI_Point* end,
                            std::int32_t,
                            const VX_RGB32*,
                            std::int32_t,
                            const VX_Packing*) {
        count(receiver, start, end);
    }
    static void count_index8(VX_Renderer_Data* receiver,
                             const VX_Rendition*,
                             const VX_DCI_Point* start,
                             const VX_DCI_Point* end,
                             std::int32_t,
                             const std::uint8_t*) {
        count(receiver, start, end);
    }
};

using namespace writer_bench;

void BM_forward(benchmark::State& state) {
    const Image_Writer& writer = run_writers[static_cast<std::size_t>(state.range(0))];
    const auto source = static_cast<Source>(state.range(1));
    const std::int64_t width = state.range(2), height = state.range(3);
    const std::int64_t size = writer.traits.rgb32 ? 4 : 1;

    // Range 4, when 1: the runs go into the stand-in's framebuffer renderer of the image's
    // colour system instead, which stores them.
    const bool into_framebuffer = state.range(4) == 1;
    VX_Owner owner;
    VX_Renderer_Options options;
    Counting_Renderer downstream(&owner, options);
    VX_Framebuffer_Renderer framebuffer(
            &owner, {writer.traits.rgb32 ? VX_True_Color : VX_Mapped_Color,
                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false});
    Image_Filter_Renderer renderer(into_framebuffer ? static_cast<VX_Renderer_Data*>(&framebuffer)
                                                    : &downstream);
    for (std::int32_t k = 0; k < 256; ++k)
        renderer.inverse_index[k] = static_cast<std::uint8_t>(255 - k);
    renderer.inverse_ready = true;

    const std::vector<std::uint8_t> bytes = make_pixels(width, height, size, source);
    const VX_Rendition rendition;
    const VX_DCI_Point start{0, static_cast<std::int32_t>(height - 1), 0.0f};
    const VX_DCI_Point end{static_cast<std::int32_t>(width - 1), 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(width * size);
    const Image_Call call{&rendition, start, end, row_bytes, bytes.data(), start};

    const double limit = memcpy_seconds(bytes.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        writer.write(renderer, call);
        benchmark::DoNotOptimize(downstream.pixels);
    }
    timer.report(state, limit, width * height, width * height * size);
    const std::int64_t forwarded =
            into_framebuffer ? framebuffer.counters().pixels_received : downstream.pixels;
    state.counters["forwarded"] =
            static_cast<double>(forwarded) / static_cast<double>(state.iterations());
}

// Registered by name, so that each line of the report names the writer and the source.
const bool registered = [] {
    for (std::int64_t writer = 0; writer < std::ssize(run_writers); ++writer) {
        const std::string writer_name = run_writers[static_cast<std::size_t>(writer)].name;
        for (std::int64_t source : {opaque, half}) {
            for (std::int64_t side : {1920, 256}) {
                const std::int64_t height = side == 1920 ? 1080 : 256;
                const std::string name = writer_name + "/" + source_names[source] + "/" +
                                         std::to_string(side) + "x" + std::to_string(height);
                benchmark::RegisterBenchmark(name.c_str(), BM_forward)
                        ->Args({writer, source, side, height, 0});
                if (side == 1920 && !run_writers[static_cast<std::size_t>(writer)].traits.hatched)
                    benchmark::RegisterBenchmark((name + "/into_framebuffer").c_str(), BM_forward)
                            ->Args({writer, source, side, height, 1});
            }
        }
        for (std::int64_t side : {16, 1})
            benchmark::RegisterBenchmark(
                    (writer_name + "/one_call/" + std::to_string(side) + "x" + std::to_string(side))
                            .c_str(),
                    BM_forward)
                    ->Args({writer, opaque, side, side, 0});
    }
    return true;
}();

} // namespace
