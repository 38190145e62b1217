// The four forwarding writers against the memcpy limit of the same bytes, measured in the same
// run. The downstream only counts the pixels it receives, so what is timed is the scan, the
// hatch and the calls themselves. x_memcpy above 1 is faster than copying the image once.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "module/image_filter_renderer.h"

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

enum Writer : std::int64_t { index8, index8_hatched, rgb32, rgb32_hatched };
enum Source : std::int64_t { opaque, half };

constexpr std::uint8_t magic = 245;

// Seconds one memcpy of bytes takes here and now: the best of a few batches.
double memcpy_seconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    using Clock = std::chrono::steady_clock;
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
        reps = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.005 / per));
    }
    return best;
}

// All opaque, or half transparent in alternating runs of 1 to 64 pixels.
std::vector<std::uint8_t>
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * size));
    std::mt19937 random(12345);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random() % 200 + 1);
    if (source == half) {
        std::uniform_int_distribution<std::int64_t> length(1, 64);
        for (std::int64_t y = 0; y < height; ++y) {
            bool transparent = (random() & 1) != 0;
            for (std::int64_t x = 0; x < width;) {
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
    }
    return bytes;
}

void BM_forward(benchmark::State& state) {
    const auto writer = static_cast<Writer>(state.range(0));
    const auto source = static_cast<Source>(state.range(1));
    const std::int64_t width = state.range(2), height = state.range(3);
    const bool is_rgb32 = writer == rgb32 || writer == rgb32_hatched;
    const std::int64_t size = is_rgb32 ? 4 : 1;

    VX_Owner owner;
    VX_Renderer_Options options;
    Counting_Renderer downstream(&owner, options);
    Image_Filter_Renderer renderer(&downstream);
    for (std::int32_t k = 0; k < 256; ++k)
        renderer.inverse_index[k] = static_cast<std::uint8_t>(255 - k);
    renderer.inverse_ready = true;

    const std::vector<std::uint8_t> bytes = make_pixels(width, height, size, source);
    const VX_Rendition rendition;
    const VX_DCI_Point start{0, static_cast<std::int32_t>(height - 1), 0.0f};
    const VX_DCI_Point end{static_cast<std::int32_t>(width - 1), 0, 0.0f};
    const auto row_bytes = static_cast<std::int32_t>(width * size);
    const auto* rgb32_pixels = reinterpret_cast<const VX_RGB32*>(bytes.data());

    const double limit = memcpy_seconds(bytes.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        switch (writer) {
        case index8:
            renderer.forward_index8_runs(&rendition, start, end, row_bytes, bytes.data());
            break;
        case index8_hatched:
            renderer.forward_index8_runs_hatched(&rendition, start, end, row_bytes, bytes.data());
            break;
        case rgb32:
            renderer.forward_rgb32_runs(&rendition, start, end, row_bytes, rgb32_pixels);
            break;
        case rgb32_hatched:
            renderer.forward_rgb32_runs_hatched(&rendition, start, end, row_bytes, rgb32_pixels);
            break;
        }
        benchmark::DoNotOptimize(downstream.pixels);
    }
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetBytesProcessed(state.iterations() * width * height * size);
    state.counters["x_memcpy"] = limit / seconds;
    state.counters["forwarded"] =
            static_cast<double>(downstream.pixels) / static_cast<double>(state.iterations());
}

// Registered by name, so that each line of the report names the writer and the source.
const bool registered = [] {
    const char* writers[] = {"forward_index8_runs", "forward_index8_runs_hatched",
                             "forward_rgb32_runs", "forward_rgb32_runs_hatched"};
    const char* sources[] = {"opaque", "half"};
    for (std::int64_t writer : {index8, index8_hatched, rgb32, rgb32_hatched}) {
        for (std::int64_t source : {opaque, half}) {
            for (std::int64_t side : {1920, 256}) {
                const std::int64_t height = side == 1920 ? 1080 : 256;
                const std::string name = std::string(writers[writer]) + "/" + sources[source] +
                                         "/" + std::to_string(side) + "x" + std::to_string(height);
                benchmark::RegisterBenchmark(name.c_str(), BM_forward)
                        ->Args({writer, source, side, height});
            }
        }
        benchmark::RegisterBenchmark((std::string(writers[writer]) + "/one_call/1x1").c_str(),
                                     BM_forward)
                ->Args({writer, opaque, 1, 1});
    }
    return true;
}();

} // namespace
