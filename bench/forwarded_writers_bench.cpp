// The four forwarding writers against the memcpy limit of the same bytes, measured in the same
// run; x_memcpy above 1 is faster than copying the image once. Three downstreams receive the
// runs: one that only counts their pixels, so that what is timed is the scan, the hatch and
// the calls; one that copies each run into a canvas of its own, as the cheapest real
// downstream would; and the stand-in's framebuffer renderer. The framebuffer's own storing is
// also timed alone, replaying the runs one forwarding handed it.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "bench/support/clip_shapes.h"
#include "bench/support/limits.h"
#include "bench/support/placed_buffer.h"
#include "bench/support/sources.h"
#include "host/standin/framebuffer_renderer.h"
#include "module/image_filter_renderer.h"
#include "tests/support/image_actions.h"
#include "tests/support/image_writers.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/renderer_state.h"

namespace {

using namespace writer_bench;

class Counting_Renderer : public Image_Action_Receiver<Counting_Renderer> {
public:
    using Image_Action_Receiver::Image_Action_Receiver;
    void receive(const Image_Action_Call& call) { pixels += call.end->x - call.start->x + 1; }
    std::int64_t pixels = 0;
};

// Runs outside the canvas, or parts of them, are left out.
class Copying_Renderer : public Image_Action_Receiver<Copying_Renderer> {
public:
    Copying_Renderer(VX_Owner* renderer_owner,
                     std::int32_t width,
                     std::int32_t height,
                     std::int32_t pixel_bytes)
        : Image_Action_Receiver(renderer_owner, VX_Renderer_Options()), width_(width),
          height_(height), pixel_bytes_(pixel_bytes),
          canvas_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                  static_cast<std::size_t>(pixel_bytes)) {}

    // Forwarded runs are one row each.
    void receive(const Image_Action_Call& call) {
        const std::int32_t y = call.start->y, x = call.start->x;
        const std::int32_t from = std::max(x, 0), to = std::min(call.end->x + 1, width_);
        if (y < 0 || y >= height_ || from >= to)
            return;
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                static_cast<std::size_t>(from)) *
                               static_cast<std::size_t>(pixel_bytes_);
        std::memcpy(canvas_.data() + at, call.pixels + (from - x) * pixel_bytes_,
                    static_cast<std::size_t>((to - from) * pixel_bytes_));
    }
    const std::uint8_t* canvas() const { return canvas_.data(); }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pixel_bytes_;
    Placed_Buffer canvas_;
};

// Times writer forwarding an image of the source into downstream.
void forward_image(benchmark::State& state,
                   VX_Renderer_Data& downstream,
                   const Image_Writer& writer,
                   Source source,
                   std::int32_t width,
                   std::int32_t height) {
    const std::int64_t size = writer.traits.rgb32 ? 4 : 1;
    Image_Filter_Renderer renderer(&downstream);
    for (std::int32_t k = 0; k < 256; ++k)
        state_of(renderer).inverse_index[k] = static_cast<std::uint8_t>(255 - k);
    state_of(renderer).inverse_ready = true;

    const Placed_Buffer pixels = make_pixels(width, height, size, source);
    const VX_Rendition rendition;
    const VX_DCI_Point start{0, height - 1, 0.0f};
    const VX_DCI_Point end{width - 1, 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(width * size);
    const Image_Call call{&rendition, start, end, row_bytes, pixels.data(), start};

    const double limit = memcpy_seconds(pixels.size());
    const Loop_Timer timer;
    for (auto _ : state) {
        writer.write(renderer, call);
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, std::int64_t{width} * height,
                 static_cast<std::int64_t>(pixels.size()));
}

// Range 4, when 1: the runs go into the stand-in's framebuffer renderer of the image's colour
// system instead, which stores them.
void BM_forward(benchmark::State& state) {
    const Image_Writer& writer = run_writers[static_cast<std::size_t>(state.range(0))];
    const auto width = static_cast<std::int32_t>(state.range(2));
    const auto height = static_cast<std::int32_t>(state.range(3));
    const bool into_framebuffer = state.range(4) == 1;
    VX_Owner owner;
    Counting_Renderer counter(&owner, VX_Renderer_Options());
    VX_Framebuffer_Renderer framebuffer(
            &owner, {writer.traits.rgb32 ? VX_True_Color : VX_Mapped_Color, width, height, false});
    if (into_framebuffer && !framebuffer.framebuffer()) {
        state.SkipWithError("no memory for the framebuffer");
        return;
    }
    VX_Renderer_Data& downstream =
            into_framebuffer ? static_cast<VX_Renderer_Data&>(framebuffer) : counter;
    forward_image(state, downstream, writer, static_cast<Source>(state.range(1)), width, height);
    const std::int64_t forwarded =
            into_framebuffer ? framebuffer.counters().pixels_received : counter.pixels;
    state.counters["forwarded"] =
            static_cast<double>(forwarded) /
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void forward_copied(benchmark::State& state, const Image_Writer& writer, Source source) {
    VX_Owner owner;
    Copying_Renderer downstream(&owner, 1920, 1080, writer.traits.rgb32 ? 4 : 1);
    forward_image(state, downstream, writer, source, 1920, 1080);
    benchmark::DoNotOptimize(downstream.canvas());
}

// What the framebuffer renderer alone costs to store the runs the plain forwarding writer of
// that pixel kind hands it for an image of the source, one action call a run; clipped, through
// a star of a fifth of the window, so that each run is also cut to the coverage's row spans.
void store_in_framebuffer(benchmark::State& state, bool rgb32, Source source, bool clipped) {
    constexpr std::int32_t width = 1920, height = 1080;
    const std::int32_t size = rgb32 ? 4 : 1;
    VX_Owner owner;
    VX_Rendition rendition;
    Recording_Renderer recorder(&owner, VX_Renderer_Options());
    const Image_Writer& writer = image_writer({true, rgb32, false, false});
    {
        Image_Filter_Renderer renderer(&recorder);
        const Placed_Buffer pixels = make_pixels(width, height, size, source);
        const VX_DCI_Point start{0, height - 1, 0.0f};
        const VX_DCI_Point end{width - 1, 0, 0.0f};
        writer.write(renderer, {&rendition, start, end, width * size, pixels.data(), start});
    }
    VX_Framebuffer_Renderer framebuffer(
            &owner, {rgb32 ? VX_True_Color : VX_Mapped_Color, width, height, false});
    if (!framebuffer.framebuffer()) {
        state.SkipWithError("no memory for the framebuffer");
        return;
    }
    if (clipped)
        rendition.clip_region = star_region(width, height, 0.2);
    // Replayed from one block, as a caller's rows hand them over, not from the recorder's
    // separate copy of each run: the timing is then of the storing, not of the copies' places.
    std::vector<std::uint8_t> packed;
    for (const Recorded_Call& run : recorder.calls)
        packed.insert(packed.end(), run.pixels.begin(), run.pixels.end());
    std::vector<Image_Action_Call> replay;
    for (std::size_t at = 0; const Recorded_Call& run : recorder.calls) {
        replay.push_back({run.action, &rendition, &run.start, &run.end, run.width() * size,
                          packed.data() + at, VX_Run_Channel_Count, &VX_Run_Packing});
        at += run.pixels.size();
    }
    const VX_Action_Entry& store =
            framebuffer.action_table[rgb32 ? VX_Actions::Draw_DCI_RGB32_Image
                                           : VX_Actions::Draw_DCI_Index8_Image];
    const double limit = memcpy_seconds(static_cast<std::size_t>(width * height * size));
    const Loop_Timer timer;
    for (auto _ : state) {
        for (const Image_Action_Call& call : replay)
            call_image_action(store, call);
        benchmark::ClobberMemory();
    }
    timer.report(state, limit, std::int64_t{width} * height, std::int64_t{width} * height * size);
    state.counters["runs"] = static_cast<double>(recorder.calls.size());
}

// The ones timed by BM_forward keep the names their arguments give them.
const bool registered = [] {
    for (std::size_t writer = 0; writer < run_writers.size(); ++writer) {
        const Image_Writer& w = run_writers[writer];
        const std::string writer_name = w.name;
        const auto index = static_cast<std::int64_t>(writer);
        for (const Source source : {opaque, half}) {
            for (std::int64_t side : {1920, 256}) {
                const std::int64_t height = side == 1920 ? 1080 : 256;
                const std::string name = writer_name + "/" + source_names[source] + "/" +
                                         std::to_string(side) + "x" + std::to_string(height);
                benchmark::RegisterBenchmark(name.c_str(), BM_forward)
                        ->Args({index, source, side, height, 0});
                if (side == 1920 && !w.traits.hatched)
                    benchmark::RegisterBenchmark((name + "/into_framebuffer").c_str(), BM_forward)
                            ->Args({index, source, side, height, 1});
            }
            const std::string tail = std::string("/") + source_names[source] + "/1920x1080";
            benchmark::RegisterBenchmark(
                    (writer_name + "/copying" + tail).c_str(),
                    [&w, source](benchmark::State& state) { forward_copied(state, w, source); });
        }
        for (std::int64_t side : {16, 1})
            benchmark::RegisterBenchmark(
                    (writer_name + "/one_call/" + std::to_string(side) + "x" + std::to_string(side))
                            .c_str(),
                    BM_forward)
                    ->Args({index, opaque, side, side, 0});
    }
    for (const bool rgb32 : {true, false})
        for (const Source source : {opaque, half})
            for (const bool clipped : {false, true}) {
                const std::string name = std::string("framebuffer_store/") +
                                         (rgb32 ? "rgb32/" : "index8/") + source_names[source] +
                                         "/1920x1080" + (clipped ? "/star" : "");
                benchmark::RegisterBenchmark(
                        name.c_str(), [rgb32, source, clipped](benchmark::State& state) {
                            store_in_framebuffer(state, rgb32, source, clipped);
                        });
            }
    return true;
}();

} // namespace
