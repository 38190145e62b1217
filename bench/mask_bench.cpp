// Building the clip mask of a 1920 x 1080 window, and asking the cache for one, measured
// against the memory limit of the same run: setting every byte of that mask with memset. The
// counter x_memset is the build's speed as a fraction of that limit (1 would be as fast as
// the memset alone; a build stores the mask at least once, so it stays below 1).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "host/contract/vl_module.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_renderer.h"

#include "bench/support/clip_shapes.h"
#include "bench/support/limits.h"
#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "masks/triangle_fill.h"
#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/renderer_state.h"
#include "tests/support/triangle_strip_fill.h"

namespace {

constexpr std::int32_t window_width = 1920;
constexpr std::int32_t window_height = 1080;

using writer_bench::Loop_Timer;

// Seconds one memset of the window's mask takes here, measured once for all.
double memset_limit() {
    static const double seconds = [] {
        const VX_Shared_Image mask(window_width, window_height, VX_Image_Format_Mask_1bit, 0,
                                   nullptr, false);
        return writer_bench::memset_seconds(static_cast<std::size_t>(mask->row_bytes) *
                                            static_cast<std::size_t>(mask->height));
    }();
    return seconds;
}

// Speed as a fraction of the memset limit, from the wall time of the timed loop.
void report_against_memset(benchmark::State& state, const Loop_Timer& timer) {
    state.counters["x_memset"] = memset_limit() / timer.seconds_per_iteration(state);
    state.SetItemsProcessed(state.iterations() * window_width * window_height);
}

std::vector<VX_Point> ring(std::int32_t corners, float outer, float inner, float cx, float cy) {
    std::vector<VX_Point> points;
    for (std::int32_t i = 0; i < corners; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / corners;
        const float r = i % 2 == 0 ? outer : inner;
        points.push_back({cx + r * static_cast<float>(std::cos(angle)),
                          cy + r * static_cast<float>(std::sin(angle)), 0.0f});
    }
    return points;
}

VX_Contour_Set window_rectangle() {
    return writer_bench::window_region(window_width, window_height);
}

VX_Contour_Set rectangle_region() {
    return contour_set({{{100, 80, 0}, {1800, 80, 0}, {1800, 1000, 0}, {100, 1000, 0}}});
}

// 64 corners round the window's centre, with a 32-corner hole in the middle.
VX_Contour_Set star_region() {
    return contour_set({ring(64, 530, 300, 960, 540), ring(32, 150, 150, 960, 540)});
}

VX_Contour_Set outside_region() {
    return contour_set({{{2500, 100, 0}, {3000, 100, 0}, {2800, 900, 0}}});
}

void build_mask(benchmark::State& state, const VX_Contour_Set& region) {
    Mask_Cache_Entry entry;
    entry.resize(window_width, window_height);
    memset_limit();
    const Loop_Timer timer;
    for (auto _ : state) {
        entry.rebuild(region);
        benchmark::DoNotOptimize(entry.image->rows[0]);
        benchmark::ClobberMemory();
    }
    report_against_memset(state, timer);
}

void BM_mask_build_rectangle(benchmark::State& state) {
    build_mask(state, rectangle_region());
}
void BM_mask_build_window(benchmark::State& state) {
    build_mask(state, window_rectangle());
}
void BM_mask_build_star_with_hole(benchmark::State& state) {
    build_mask(state, star_region());
}
void BM_mask_build_outside(benchmark::State& state) {
    build_mask(state, outside_region());
}

// The strip fill alone, triangle by triangle into the rows as they are: the two triangles of
// the whole window.
void BM_fill_window_triangles(benchmark::State& state) {
    const VX_Shared_Image mask(window_width, window_height, VX_Image_Format_Mask_1bit, 0, nullptr,
                               false);
    const float r = window_width - 1.0f, b = window_height - 1.0f;
    const VX_Point strip[4] = {{0, 0, 0}, {r, 0, 0}, {0, b, 0}, {r, b, 0}};
    memset_limit();
    const Loop_Timer timer;
    for (auto _ : state) {
        fill_triangle_strip(mask, 0x00, 4, strip);
        benchmark::ClobberMemory();
    }
    report_against_memset(state, timer);
}

void collect_triangle(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    auto& corners = *static_cast<std::vector<VX_Point>*>(user);
    corners.insert(corners.end(), {*a, *b, *c});
}

// The fill alone, as a rebuild runs it, over the host's triangles of a region restricted to
// the window: what the build costs apart from the host's restriction and triangulation. The
// rows outside the fill's are set as the rebuild sets them, so the whole mask is stored.
void fill_triangles(benchmark::State& state, const VX_Contour_Set& region) {
    Mask_Cache_Entry entry;
    entry.resize(window_width, window_height);
    const VX_Contour_Set restricted(
            region->process(VX_Contour_Operation_Restrict, entry.window_contour.get()));
    std::vector<VX_Point> corners;
    restricted->triangulate(collect_triangle, &corners);
    const auto triangles = static_cast<std::int64_t>(corners.size() / 3);
    memset_limit();
    const Loop_Timer timer;
    for (auto _ : state) {
        Fill_Extents extents{{0, 0}, entry.open_columns.data(), true, mask_suppressed_byte};
        Region_Fill fill(entry.image, mask_visible_byte, &extents);
        for (std::size_t i = 0; i < corners.size(); i += 3)
            fill.add(corners[i], corners[i + 1], corners[i + 2]);
        fill.finish();
        entry.fill_rows(0, extents.rows.first, mask_suppressed_byte);
        entry.fill_rows(extents.rows.stop, window_height, mask_suppressed_byte);
        benchmark::DoNotOptimize(extents.rows);
        benchmark::ClobberMemory();
    }
    report_against_memset(state, timer);
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_fill_rectangle_triangles(benchmark::State& state) {
    fill_triangles(state, rectangle_region());
}
void BM_fill_star_triangles(benchmark::State& state) {
    fill_triangles(state, star_region());
}

// What the host's restriction and triangulation of a region cost a build, with nothing filled:
// the floor under a build of that region.
void host_triangles(benchmark::State& state, const VX_Contour_Set& region) {
    Mask_Cache_Entry entry;
    entry.resize(window_width, window_height);
    memset_limit();
    const Loop_Timer timer;
    for (auto _ : state) {
        const VX_Contour_Set restricted(
                region->process(VX_Contour_Operation_Restrict, entry.window_contour.get()));
        std::int64_t triangles = 0;
        restricted->triangulate([](const VX_Point*, const VX_Point*, const VX_Point*,
                                   void* user) { ++*static_cast<std::int64_t*>(user); },
                                &triangles);
        benchmark::DoNotOptimize(triangles);
    }
    report_against_memset(state, timer);
}

void BM_host_triangles_rectangle(benchmark::State& state) {
    host_triangles(state, rectangle_region());
}
void BM_host_triangles_star(benchmark::State& state) {
    host_triangles(state, star_region());
}

class Renderer_With_Cache {
public:
    Renderer_With_Cache() : downstream_(&owner_, VX_Renderer_Options()) {
        VX_Renderer_Data* const location = &downstream_;
        renderer_.reset(static_cast<Image_Filter_Renderer*>(VL_Renderer(&location)));
        state_of(*renderer_).window_width = window_width;
        state_of(*renderer_).window_height = window_height;
        state_of(*renderer_).mask_cache = Mask_Cache::create();
    }
    ~Renderer_With_Cache() { renderer_.reset(); }
    Image_Filter_Renderer& renderer() { return *renderer_; }

private:
    VX_Owner owner_;
    VX_Renderer_Data downstream_;
    std::unique_ptr<Image_Filter_Renderer> renderer_;
};

void BM_clip_for_image_head_hit(benchmark::State& state) {
    Renderer_With_Cache fixture;
    const VX_Contour_Set region = star_region();
    fixture.renderer().clip_for_image(region);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.renderer().clip_for_image(region));
}

// Five regions in turn through four entries: every request recycles the oldest entry.
void BM_clip_for_image_rebuild(benchmark::State& state) {
    Renderer_With_Cache fixture;
    std::vector<VX_Contour_Set> regions;
    for (int i = 0; i < 5; ++i)
        regions.push_back(contour_set({ring(64, 500.0f - 10.0f * i, 300, 960, 540)}));
    std::size_t next = 0;
    memset_limit();
    const Loop_Timer timer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.renderer().clip_for_image(regions[next]));
        next = next == 4 ? 0 : next + 1;
    }
    report_against_memset(state, timer);
}

// A rectangle clip is answered from its corners: every change of region costs no mask build.
void BM_clip_rectangle_change(benchmark::State& state) {
    Renderer_With_Cache fixture;
    const VX_Contour_Set regions[2] = {
            rectangle_region(),
            contour_set({{{-5, -5, 0}, {1925, -5, 0}, {1925, 1085, 0}, {-5, 1085, 0}}})};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.renderer().clip_for_image(regions[next]));
        next ^= 1;
    }
}

} // namespace

BENCHMARK(BM_clip_rectangle_change);
BENCHMARK(BM_mask_build_rectangle);
BENCHMARK(BM_mask_build_window);
BENCHMARK(BM_mask_build_star_with_hole);
BENCHMARK(BM_mask_build_outside);
BENCHMARK(BM_fill_window_triangles);
BENCHMARK(BM_fill_rectangle_triangles);
BENCHMARK(BM_fill_star_triangles);
BENCHMARK(BM_host_triangles_rectangle);
BENCHMARK(BM_host_triangles_star);
BENCHMARK(BM_clip_for_image_head_hit);
BENCHMARK(BM_clip_for_image_rebuild);
