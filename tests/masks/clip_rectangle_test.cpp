#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/standin.h"
#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/guarded_image.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/mask_support.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/renderer_state.h"
#include "tests/support/test_image.h"

namespace {

// Whole pixels, half pixels (where rounding ties live), anything between, or far away.
float coordinate(Random_Case& random, std::int32_t low, std::int32_t high) {
    switch (random.pick(0, 5)) {
    case 0:
    case 1:
        return static_cast<float>(random.pick(low, high));
    case 2:
        // Picking from the doubled range and halving gives values such as 2.5 as well as whole
        // ones, so rounding ties are met often instead of by rare chance.
        return static_cast<float>(random.pick(2 * low, 2 * high)) / 2.0f + 0.0f;
    case 3:
        // Far beyond any window made here, the largest being 140 x 70, so the corner has to be
        // clamped to the window's edge.
        return random.one_in(2) ? -1e6f : 1e6f;
    default:
        return random.between(static_cast<float>(low), static_cast<float>(high));
    }
}

struct Case {
    std::int32_t width;
    std::int32_t height;
    std::vector<VX_Point> points;
    // The window and its points in readable form, added to failure messages so that a random case
    // can be redrawn by hand.
    std::string text;
};

// An axis-aligned rectangle in any corner order, now and then closed by a copy of its first
// corner or with a corner repeated; inside, across or outside the window, fractional, and
// degenerate (no width or no height) at times.
Case random_rectangle(Random_Case& random) {
    Case c;
    c.width = random.pick(1, 140);
    c.height = random.pick(1, 70);
    // The range goes 8 pixels past the window on either side, so edges fall inside it, on its
    // border and just outside.
    float x0 = coordinate(random, -8, c.width + 8);
    float x1 = coordinate(random, -8, c.width + 8);
    float y0 = coordinate(random, -8, c.height + 8);
    float y1 = coordinate(random, -8, c.height + 8);
    if (random.one_in(10))
        x1 = x0;
    if (random.one_in(10))
        y1 = y0;
    const VX_Point corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const std::int32_t first = random.pick(0, 3);
    const bool backwards = random.one_in(2);
    for (std::int32_t i = 0; i < 4; ++i) {
        // Walks the corners in either direction from any of them, the mask by 3 wrapping the
        // index. Starting at 1 and going backwards, it visits 1, 0, 3, 2. Adding 4 before
        // subtracting i keeps the sum from going negative.
        const std::int32_t k = (first + (backwards ? 4 - i : i)) & 3;
        c.points.push_back(corners[k]);
        if (random.one_in(12))
            c.points.push_back(corners[k]);
    }
    if (random.one_in(6))
        c.points.push_back(c.points.front());
    std::ostringstream text;
    text << "window " << c.width << " x " << c.height << ",";
    for (const VX_Point& p : c.points)
        text << " (" << p.x << "," << p.y << ")";
    c.text = text.str();
    return c;
}

VX_Contour_Set region_of(const std::vector<VX_Point>& points) {
    return VX_Contour_Set(static_cast<std::int32_t>(points.size()), points.data(), true);
}

// The bits of the mask that the cache entry builds for region.
Bit_Grid built_mask(const VX_Contour_Set& region, std::int32_t width, std::int32_t height) {
    Mask_Cache_Entry entry;
    // The size has to be set first, since the rebuild fills an image of the window's size. The
    // bits are read out into a grid because the entry ends with this function.
    entry.resize(width, height);
    entry.rebuild(region);
    return read_mask(*entry.image);
}

Bit_Grid grid_of(const Clip_Rect& visible, std::int32_t width, std::int32_t height) {
    // Starts with every pixel hidden and clears the visible ones. Right and bottom are exclusive,
    // so left 2 and right 5 clear columns 2, 3 and 4, and an empty rectangle leaves the grid fully
    // set.
    Bit_Grid grid(width, height, true);
    for (std::int32_t y = visible.top; y < visible.bottom; ++y)
        for (std::int32_t x = visible.left; x < visible.right; ++x)
            grid.at(x, y) = 0;
    return grid;
}

using Clip_Rectangle = Host_Test;

// The arithmetic answer is exactly the mask the fill would build, the bottom row and right
// column of the rectangle left out, ties rounded to even, corners outside clamped to the window.
TEST_F(Clip_Rectangle, a_rectangle_clips_exactly_the_pixels_its_mask_lets_through) {
    for_each_random_case(3000, [&](Random_Case& random) {
        const Case c = random_rectangle(random);
        const VX_Contour_Set region = region_of(c.points);
        const std::optional<Clip_Rect> visible = clip_without_mask(*region, c.width, c.height);
        // Repeated corners, a closing copy of the first or a side of length zero must not make the
        // function give up: these still count as rectangles and need an answer.
        ASSERT_TRUE(visible) << c.text;
        const Bit_Grid expected = built_mask(region, c.width, c.height);
        ASSERT_EQ(grid_of(*visible, c.width, c.height), expected) << c.text << "\n"
                                                                  << picture(expected);
    });
}

TEST_F(Clip_Rectangle, a_region_with_nothing_inside_the_window_needs_no_mask) {
    struct Shape {
        const char* what;
        std::vector<std::vector<VX_Point>> contours;
    };
    // clang-format off
    const Shape shapes[] = {
        {"beyond the right edge",  {{{40, 2, 0}, {60, 5, 0}, {45, 30, 0}}}},
        {"on the right edge",      {{{40, 2, 0}, {60, 5, 0}, {45, 30, 0}}}},
        {"above the top",          {{{2, -9, 0}, {30, -1, 0}, {8, 0, 0}}, {{0, -5, 0}, {9, -2, 0}, {4, -20, 0}}}},
        {"below the bottom",       {{{-50, 30, 0}, {90, 30, 0}, {3, 80, 0}}}},
        {"left of the window",     {{{-10, -10, 0}, {0, 5, 0}, {-3, 60, 0}, {-1, 2, 0}}}},
        {"only points not finite", {{{1, 1, 0}, {20, 1, 0}, {5, std::numeric_limits<float>::quiet_NaN(), 0}}}},
    };
    // clang-format on
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::vector<std::int32_t> counts;
        std::vector<VX_Point> points;
        for (const auto& contour : shape.contours) {
            counts.push_back(static_cast<std::int32_t>(contour.size()));
            points.insert(points.end(), contour.begin(), contour.end());
        }
        const VX_Contour_Set region(new VX_Contour_Set_Data(
                static_cast<std::int32_t>(counts.size()), counts.data(), points.data()));
        const std::optional<Clip_Rect> visible = clip_without_mask(*region, 40, 30);
        ASSERT_TRUE(visible);
        EXPECT_TRUE(visible->empty());
        EXPECT_EQ(built_mask(region, 40, 30), Bit_Grid(40, 30, true));
    }
}

// The host leaves out a contour with any coordinate that is not finite, z included (a C host
// may leave z unset): the shortcut does the same, so a rectangle with such a corner, alone or
// beside a rectangle that counts, clips what its mask would.
TEST_F(Clip_Rectangle, a_contour_with_a_coordinate_not_finite_is_left_out_as_the_host_does) {
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    const VX_Point good[4] = {{2, 3, 0}, {12, 3, 0}, {12, 9, 0}, {2, 9, 0}};
    for (std::int32_t corner = 0; corner < 4; ++corner)
        for (std::int32_t axis = 0; axis < 3; ++axis)
            for (const float bad : bad_values)
                for (const bool beside_another : {false, true}) {
                    SCOPED_TRACE("corner " + std::to_string(corner) + ", axis " +
                                 std::to_string(axis) + ", value " + std::to_string(bad) +
                                 (beside_another ? ", beside another" : ""));
                    std::vector<VX_Point> points = {{5, 5, 0}, {30, 5, 0}, {30, 25, 0}, {5, 25, 0}};
                    float* const coordinates[3] = {&points[static_cast<std::size_t>(corner)].x,
                                                   &points[static_cast<std::size_t>(corner)].y,
                                                   &points[static_cast<std::size_t>(corner)].z};
                    *coordinates[axis] = bad;
                    std::vector<std::int32_t> counts = {4};
                    if (beside_another) {
                        points.insert(points.end(), std::begin(good), std::end(good));
                        counts.push_back(4);
                    }
                    const VX_Contour_Set region(
                            new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()),
                                                    counts.data(), points.data()));
                    const Bit_Grid expected = built_mask(region, 40, 30);
                    const std::optional<Clip_Rect> visible = clip_without_mask(*region, 40, 30);
                    if (visible) {
                        EXPECT_EQ(grid_of(*visible, 40, 30), expected) << picture(expected);
                    }
                    if (!beside_another) {
                        EXPECT_EQ(expected, Bit_Grid(40, 30, true)) << picture(expected);
                    }
                }
}

TEST_F(Clip_Rectangle, other_regions_and_windows_without_area_need_the_mask) {
    const VX_Point triangle[3] = {{2, 2, 0}, {30, 4, 0}, {9, 25, 0}};
    // The top side runs from y = 2 to y = 3, so four points alone do not make a rectangle that
    // arithmetic can answer for.
    const VX_Point slanted[4] = {{2, 2, 0}, {30, 3, 0}, {30, 20, 0}, {2, 20, 0}};
    // The outline is a true rectangle, but (16, 2) is an extra point in the middle of its top
    // side. Such a contour is left to the mask and not simplified.
    const VX_Point five[5] = {{2, 2, 0}, {16, 2, 0}, {30, 2, 0}, {30, 20, 0}, {2, 20, 0}};
    for (const VX_Contour_Set& region :
         {VX_Contour_Set(3, triangle, true), VX_Contour_Set(4, slanted, true),
          VX_Contour_Set(5, five, true)})
        EXPECT_FALSE(clip_without_mask(*region, 40, 30));
    const std::int32_t counts[2] = {4, 4};
    const VX_Point framed[8] = {{1, 1, 0}, {30, 1, 0}, {30, 20, 0}, {1, 20, 0},
                                {5, 5, 0}, {10, 5, 0}, {10, 9, 0},  {5, 9, 0}};
    EXPECT_FALSE(clip_without_mask(VX_Contour_Set_Data(2, counts, framed), 40, 30))
            << "a rectangle with a hole is not one rectangle";
    const VX_Point square[4] = {{1, 1, 0}, {8, 1, 0}, {8, 8, 0}, {1, 8, 0}};
    const VX_Contour_Set region(4, square, true);
    EXPECT_FALSE(clip_without_mask(*region, 0, 30)) << "a mask build fails for an empty window";
    EXPECT_FALSE(clip_without_mask(*region, 40, -1));
    // Clamped to a single column, the contour keeps no width, so the answer is an empty rectangle.
    // This differs from a window of width 0 or height -1, which gets no answer at all.
    const std::optional<Clip_Rect> line = clip_without_mask(*region, 1, 30);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->empty()) << "a window one pixel wide has no area inside its contour";
}

// Past 2^24 a float holds only some columns and rows: the window's edge is the last float at or
// before the window's size, never one beyond it, and the rectangle shortcut and the mask agree
// on a region that covers the last 40 columns (or rows) and runs past the window, wide windows
// and a tall one alike. A window INT32_MAX wide is tried on the shortcut alone.
TEST_F(Clip_Rectangle, windows_past_2_to_the_24_end_at_or_before_their_edge_both_ways) {
    struct Window {
        std::int32_t width, height;
        std::int32_t edge;  // the last column or row edge a float reaches
        std::int32_t reach; // how far before the window's size the region starts
        bool build;
    };
    // clang-format off
    const Window cases[] = {
        {1 << 24,               3,                  1 << 24,          40,   true},
        {(1 << 24) + 1,         3,                  1 << 24,          40,   true},
        {(1 << 24) + 3,         3,                  (1 << 24) + 2,    40,   true},
        {(1 << 25) + 6,         2,                  (1 << 25) + 4,    40,   true},
        {3,                     (1 << 24) + 3,      (1 << 24) + 2,    40,   true},
        {INT32_MAX,             2,                  2147483520,       1000, false},
    };
    // clang-format on
    for (const Window& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const bool wide = c.width > c.height;
        const std::int32_t size = wide ? c.width : c.height;
        const auto near = static_cast<float>(size - c.reach), far = static_cast<float>(size) + 1e3f;
        const VX_Contour_Set region =
                wide ? rectangle_region(near, -1, far, 5) : rectangle_region(-1, near, 5, far);
        const std::optional<Clip_Rect> visible = clip_without_mask(*region, c.width, c.height);
        ASSERT_TRUE(visible);
        const auto first = static_cast<std::int32_t>(near);
        const Clip_Rect expected =
                wide ? Clip_Rect{first, 0, c.edge, c.height} : Clip_Rect{0, first, c.width, c.edge};
        EXPECT_EQ(visible->left, expected.left);
        EXPECT_EQ(visible->top, expected.top);
        EXPECT_EQ(visible->right, expected.right);
        EXPECT_EQ(visible->bottom, expected.bottom);
        if (!c.build)
            continue;
        Mask_Cache_Entry entry;
        entry.resize(c.width, c.height);
        entry.rebuild(region);
        const std::optional<Mask_View> view = entry.view();
        ASSERT_TRUE(view);
        // The last 64 columns (or rows), where the region and the window's edge lie.
        std::int64_t through = 0;
        for (std::int32_t k = size - 64; k < size; ++k)
            for (std::int32_t j = 0; j < (wide ? c.height : c.width); ++j) {
                const std::int32_t x = wide ? k : j, y = wide ? j : k;
                const bool inside = x >= expected.left && x < expected.right && y >= expected.top &&
                                    y < expected.bottom;
                ASSERT_EQ(lets_through(*view, x, y), inside) << x << "," << y;
                through += inside;
            }
        EXPECT_EQ(through, std::int64_t{c.edge - first} * (wide ? c.height : c.width));
    }
}

// Writers draw a rectangle clip both ways, arithmetically and through the mask the cache builds
// for it, and the pictures agree; the arithmetic way builds nothing and leaves the cache alone.
class Rectangle_Writers : public Reference_Writer_Test {};

TEST_F(Rectangle_Writers, draw_what_the_mask_would_and_leave_the_cache_alone) {
    for_each_random_case(400, [&](Random_Case& random) {
        const Case c = random_rectangle(random);
        // Both writers are chosen with the same seed and differ in the flag alone, which is what
        // makes their pictures comparable.
        const Image_Writer& arithmetic_writer = buffer_writer_of_case(random.seed(), false);
        const Image_Writer& masked_writer = buffer_writer_of_case(random.seed(), true);
        const bool rgb32 = arithmetic_writer.traits.rgb32;
        const Test_Image image = random_image(random, c.width, c.height, rgb32 ? 4 : 1,
                                              {.margin = 10, .padding = 0, .zeros = 40});

        VX_Rendition rendition;
        rendition.clip_region = region_of(c.points);
        Image_Filter_Renderer& r = *renderer_;
        state_of(r).window_width = c.width;
        state_of(r).window_height = c.height;
        // A new cache for every case: the mask built for the previous one would otherwise still be
        // listed when the cache is checked for being empty.
        state_of(r).mask_cache = Mask_Cache::create();
        const VX_Image_Format format = rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8;
        const VX_Shared_Image arithmetic(new Guarded_Image(c.width, c.height, format, 5));
        const VX_Shared_Image masked(new Guarded_Image(c.width, c.height, format, 5));

        // The counter keeps rising over the cases, because the masked half of each one builds a
        // mask. What counts is that it does not move during the arithmetic draw.
        const std::int64_t builds = vx_standin::contour_process_calls();
        state_of(r).color_buffer = arithmetic;
        arithmetic_writer.write(r, image.call(&rendition, image.start));
        ASSERT_TRUE(listed_keys(*state_of(r).mask_cache).empty()) << c.text;
        ASSERT_EQ(vx_standin::contour_process_calls(), builds) << c.text;

        state_of(r).color_buffer = masked;
        // The mask is put into the cache only now, after the checks on the arithmetic draw, and
        // before the masked writer that is to clip with it.
        ASSERT_TRUE(
                state_of(r).mask_cache->find_or_build(rendition.clip_region, c.width, c.height));
        masked_writer.write(r, image.call(&rendition, image.start));
        // The renderer lets go of its buffer before the comparison; the two local handles keep the
        // pictures alive for it.
        state_of(r).color_buffer.release();

        const auto& a = static_cast<const Guarded_Image&>(*arithmetic);
        const auto& b = static_cast<const Guarded_Image&>(*masked);
        ASSERT_TRUE(a.canaries_intact()) << c.text;
        ASSERT_EQ(a.contents(), b.contents())
                << c.text << "; " << arithmetic_writer.name << ", " << image.text();
    });
}

} // namespace
