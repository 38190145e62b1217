/*
 * Checks how triangles become coverage cells, and how images sent to VX_Framebuffer_Renderer end
 * up in its framebuffer. The fill is compared with drawn pictures and with a slow per-pixel
 * reference. The renderer tests send images through the fixture's two draw helpers, then read the
 * framebuffer rows and the counters back; a clip region travels in the fixture's shared rendition,
 * and the renderer turns it into coverage that it keeps for later draws. The last test makes host
 * calls and allocations fail during a coverage build and asks again afterwards.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"

#include "host/standin/clip_coverage.h"
#include "host/standin/framebuffer_renderer.h"
#include "host/standin/owner_options.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"

namespace {

using Settings = VX_Framebuffer_Renderer::Settings;

VX_RGB32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r, g, b, a};
}

// Compares all four bytes, so a wrong alpha fails even where the colours agree.
bool same(const VX_RGB32& a, const VX_RGB32& b) {
    return std::memcmp(&a, &b, 4) == 0;
}

// The coverage grid as text, one string a row from y = 0: '#' covered, '.' not.
std::vector<std::string> picture(const std::vector<std::uint8_t>& cells, std::int32_t w) {
    std::vector<std::string> rows;
    // The number of rows follows from the size of cells; w must be above 0, or the product would
    // stay 0 and the loop would not end.
    for (std::size_t y = 0; y * static_cast<std::size_t>(w) < cells.size(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < w; ++x)
            row += cells[y * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Each call starts from an empty w by h grid, so the result shows one triangle alone.
std::vector<std::uint8_t> fill(std::int32_t w, std::int32_t h, VX_Point a, VX_Point b, VX_Point c) {
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(w * h), 0);
    vx_standin::fill_coverage_triangle(cells.data(), w, h, a, b, c);
    return cells;
}

TEST(Clip_Coverage_Fill, fills_rows_down_to_the_bottom_corner_and_columns_left_of_the_right_edge) {
    // The slanted edge starts at column 4 in row 0 and moves one column left per row. Row 1
    // therefore covers columns 0 to 2, and row 4, the bottom corner's own row, stays empty.
    EXPECT_EQ(picture(fill(6, 5, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}), 6),
              (std::vector<std::string>{"####..", "###...", "##....", "#.....", "......"}));
    // Corners round to nearest, ties to even: 2.5 -> 2, 3.5 -> 4; the corner order plays no part.
    EXPECT_EQ(picture(fill(6, 5, {0.4f, 4.4f, 0}, {3.5f, -0.2f, 0}, {-0.4f, 0.0f, 0}), 6),
              picture(fill(6, 5, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}), 6));
    // The top corner becomes (2, 0), where both edges meet, so row 0 is empty. In row 1 the left
    // edge is at 2.5 - 2/3, which floors to 1, and the right edge at 3, which leaves columns 1 and
    // 2.
    EXPECT_EQ(picture(fill(6, 4, {2.5f, 0, 0}, {5, 3, 0}, {0, 3, 0}), 6),
              (std::vector<std::string>{"......", ".##...", ".###..", "......"}));
    // A triangle without height fills nothing; neither does one with a corner out of reach.
    EXPECT_EQ(fill(6, 4, {0, 2, 0}, {5, 2, 0}, {3, 2.4f, 0}), std::vector<std::uint8_t>(24, 0));
    EXPECT_EQ(fill(6, 4, {0, 0, 0}, {std::nanf(""), 2, 0}, {0, 3, 0}),
              std::vector<std::uint8_t>(24, 0));
}

TEST(Clip_Coverage_Fill, the_two_triangles_of_a_rectangle_meet_without_gap_or_overlap) {
    const std::int32_t w = 9;
    const std::int32_t h = 7;
    const VX_Point p0{0, 0, 0}, p1{w - 1.0f, 0, 0}, p2{w - 1.0f, h - 1.0f, 0}, p3{0, h - 1.0f, 0};
    // The same rectangle cut along each of its two diagonals, since the shared edge slants the
    // other way in the second cut.
    const std::vector<std::uint8_t> halves[2][2] = {
            {fill(w, h, p0, p1, p2), fill(w, h, p0, p2, p3)},
            {fill(w, h, p0, p1, p3), fill(w, h, p1, p2, p3)}};
    for (const auto& diagonal : halves)
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                // The sum tells both errors apart: 0 inside the rectangle is a gap and 2 an
                // overlap. Column w - 1 and row h - 1 belong to the right and bottom edges and
                // stay uncovered.
                EXPECT_EQ(diagonal[0][i] + diagonal[1][i], x < w - 1 && y < h - 1 ? 1 : 0)
                        << x << "," << y;
            }
}

// The fill's net effect, worked out per pixel from its definition: rows top.y .. bottom.y - 1;
// the edges' columns floor(xu + 1/2 + (y - yu) step / 65536) with the step truncated.
std::vector<std::uint8_t> reference_fill(std::int32_t w, std::int32_t h, const VX_Point (&p)[3]) {
    struct Corner {
        std::int64_t x, y;
    };
    Corner c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = {static_cast<std::int64_t>(std::nearbyint(p[i].x)),
                static_cast<std::int64_t>(std::nearbyint(p[i].y))};
    // Sorted by y, the corners give one long edge from c[0] to c[2] and two short ones that meet
    // at c[1].
    std::stable_sort(std::begin(c), std::end(c), [](Corner a, Corner b) { return a.y < b.y; });
    auto column = [](Corner from, Corner to, std::int64_t y) {
        // Columns are fixed-point numbers with 16 fraction bits. From (2, 0) to (0, 3) the step is
        // -131072 / 3, truncated to -43690; at y = 1 the position is 131072 + 32768 - 43690 =
        // 120150, which is column 1.
        const std::int64_t step = (to.x - from.x) * 65536 / (to.y - from.y);
        const std::int64_t fixed = from.x * 65536 + 32768 + (y - from.y) * step;
        // Integer division truncates towards zero, so negative positions need their own form to
        // round down: -1 gives -(65536 / 65536) = -1, where plain division would give 0.
        return fixed >= 0 ? fixed / 65536 : -((-fixed + 65535) / 65536);
    };
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(w * h), 0);
    for (std::int64_t y = c[0].y; y < c[2].y; ++y) {
        const std::int64_t a = column(c[0], c[2], y);
        // The choice of edge also keeps column from dividing by zero. The edge c[0] to c[1] is
        // used only for y below c[1].y, and c[1] to c[2] only for rows from c[1].y up to c[2].y,
        // so the chosen edge has a height.
        const std::int64_t b = y < c[1].y ? column(c[0], c[1], y) : column(c[1], c[2], y);
        // Taking the smaller column as the start makes it irrelevant on which side the middle
        // corner lies. The larger column is left out, which lets neighbouring triangles share an
        // edge.
        for (std::int64_t x = std::min(a, b); x < std::max(a, b); ++x)
            if (x >= 0 && x < w && y >= 0 && y < h)
                cells[static_cast<std::size_t>(y * w + x)] = 1;
    }
    return cells;
}

TEST(Clip_Coverage_Fill, matches_its_definition_on_random_triangles) {
    const std::int32_t w = 41;
    const std::int32_t h = 33;
    for_each_random_case(2000, [&](Random_Case& c) {
        // Half of the cases put their corners on whole and half pixels, where rounding ties
        // live.
        const bool on_halves = c.one_in(2);
        // The corners stay within the grid, so this compares rounding and edge stepping rather
        // than clipping at the borders.
        VX_Point p[3];
        for (VX_Point& corner : p) {
            corner = {c.between(0.0f, static_cast<float>(w - 1)),
                      c.between(0.0f, static_cast<float>(h - 1)), 0};
            if (on_halves)
                corner = {std::round(corner.x * 2) / 2, std::round(corner.y * 2) / 2, 0};
        }
        const std::vector<std::uint8_t> expected = reference_fill(w, h, p);
        ASSERT_EQ(fill(w, h, p[0], p[1], p[2]), expected)
                << "(" << p[0].x << "," << p[0].y << ") (" << p[1].x << "," << p[1].y << ") ("
                << p[2].x << "," << p[2].y << ")";
    });
}

// Owner, palette and rendition are shared by the helpers and the body of a test. The owner is a
// fixture member and so outlives the renderers, which are locals of the test bodies and keep a
// pointer to it. A clip region set in rendition stays in force for later draws until it is
// replaced or released.
class Framebuffer_Renderer : public Host_Test {
protected:
    Framebuffer_Renderer() {
        // Entry i is (i, 255 - i, i / 2), so every entry is a different colour and a pixel read
        // back tells which index it came from. Alpha is 0 here so that an opaque result must have
        // been made opaque by the renderer.
        for (std::int32_t i = 0; i < 256; ++i)
            palette.entries[i].color =
                    rgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i / 2), 0);
    }

    // Calls the renderer's own actions, as a renderer in front of it would.
    static void draw_97(VX_Renderer_Data& r,
                        const VX_Rendition& rendition,
                        VX_DCI_Point start,
                        VX_DCI_Point end,
                        std::int32_t row_bytes,
                        const VX_RGB32* pixels) {
        // start is the top left pixel and end the bottom right one, both included, and y falls
        // from row to row. row_bytes is the distance between rows in bytes, not pixels: 16 for a
        // stride of four.
        EXPECT_TRUE(vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                r, &rendition, &start, &end, row_bytes, pixels, VX_Run_Channel_Count,
                &VX_Run_Packing));
    }
    static void draw_101(VX_Renderer_Data& r,
                         const VX_Rendition& rendition,
                         VX_DCI_Point start,
                         VX_DCI_Point end,
                         std::int32_t row_bytes,
                         const std::uint8_t* pixels) {
        EXPECT_TRUE(vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(r, &rendition, &start, &end,
                                                                      row_bytes, pixels));
    }

    static VX_RGB32 pixel_rgb32(const VX_Framebuffer_Renderer& r, std::int32_t x, std::int32_t y) {
        VX_RGB32 c;
        // Device y is the row index as it stands, without a flip. The four bytes are copied out,
        // which needs no alignment of the row memory.
        std::memcpy(&c, r.framebuffer()->rows[y] + 4 * x, 4);
        return c;
    }
    static std::uint8_t
    pixel_index8(const VX_Framebuffer_Renderer& r, std::int32_t x, std::int32_t y) {
        return r.framebuffer()->rows[y][x];
    }

    VX_Owner owner;
    VX_Palette_Data palette;
    VX_Rendition rendition;
};

TEST_F(Framebuffer_Renderer, settles_its_options_and_publishes_its_framebuffer_when_asked) {
    for (const VX_Color_System system : {VX_Mapped_Color, VX_True_Color})
        for (const bool publish : {false, true}) {
            SCOPED_TRACE(testing::Message() << system << publish);
            VX_Framebuffer_Renderer r(&owner, {system, 7, 5, publish});
            // Both the renderer's own options and the current ones must show the settings, before
            // any establishment has run.
            for (const VX_Renderer_Options* options :
                 {&r.renderer_options, &r.current_renderer_options}) {
                EXPECT_EQ(options->color_system(), system);
                EXPECT_EQ(options->window_size().x, 7);
                EXPECT_EQ(options->window_size().y, 5);
            }
            ASSERT_TRUE(r.framebuffer());
            EXPECT_EQ(r.framebuffer()->width, 7);
            EXPECT_EQ(r.framebuffer()->height, 5);
            EXPECT_EQ(r.framebuffer()->format,
                      system == VX_Mapped_Color ? VX_Image_Format_Index8 : VX_Image_Format_RGB32);
            EXPECT_EQ(r.owner, &owner);
            // Still published after the chain's establishment has refreshed the current table.
            r.establish_all();
            const VX_Option* published = r.current_option_table.find("Color Buffer");
            if (!publish) {
                EXPECT_EQ(published, nullptr);
                continue;
            }
            ASSERT_NE(published, nullptr);
            ASSERT_NE(published->value(), nullptr);
            EXPECT_EQ(published->value()->kind(), VX_Option_Value::Kind::pointer);
            // The option carries the address of the framebuffer object itself, so a reader of the
            // option sees the same pixels the renderer writes.
            EXPECT_EQ(published->value()->pointer_value(), r.framebuffer().get());
        }
}

TEST_F(Framebuffer_Renderer, true_colour_stores_what_arrives_clipped_to_the_framebuffer) {
    VX_Framebuffer_Renderer r(&owner, {VX_True_Color, 4, 3, false});
    // A 3 x 3 image at (-1, 3)..(1, 1) with stride 4 pixels: its top row lies above the
    // framebuffer and its left column left of it. Alpha 0 is left out; alpha 1 is stored whole.
    std::vector<VX_RGB32> pixels(12, rgba(9, 9, 9));
    for (std::int32_t k = 0; k < 3; ++k)
        for (std::int32_t i = 0; i < 3; ++i)
            pixels[static_cast<std::size_t>(4 * k + i)] = rgba(
                    static_cast<std::uint8_t>(10 * k + i), 0, 0, static_cast<std::uint8_t>(1 + i));
    // Row 1 of the image is device row 3 - 1 = 2, and its column 2 is device column -1 + 2 = 1.
    pixels[4 + 2].alpha = 0; // device (1, 2)
    // The row has three pixels but a stride of 16 bytes; the fourth pixel keeps the filler (9, 9,
    // 9), which would show up if the stride were taken for the width.
    draw_97(r, rendition, {-1, 3, 0}, {1, 1, 0}, 16, pixels.data());
    EXPECT_TRUE(same(pixel_rgb32(r, 0, 2), rgba(11, 0, 0, 2)));
    EXPECT_TRUE(same(pixel_rgb32(r, 1, 2), rgba(0, 0, 0, 0)));
    EXPECT_TRUE(same(pixel_rgb32(r, 0, 1), rgba(21, 0, 0, 2)));
    EXPECT_TRUE(same(pixel_rgb32(r, 1, 1), rgba(22, 0, 0, 3)));
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            if (!((x == 0 || x == 1) && (y == 1 || y == 2))) {
                EXPECT_TRUE(same(pixel_rgb32(r, x, y), rgba(0, 0, 0, 0))) << x << "," << y;
            }
    EXPECT_EQ(r.counters().calls_97, 1);
    // Received counts the whole 3 x 3 image, clipped pixels included. Drawn counts what was
    // stored: four pixels lie inside, less the one with alpha 0.
    EXPECT_EQ(r.counters().pixels_received, 9);
    EXPECT_EQ(r.counters().pixels_drawn, 3);

    // An index in true colour is its palette colour, opaque; without a palette nothing.
    const std::uint8_t index = 200;
    // The owner has no palette yet, so this pixel is received but not drawn; the same call counts
    // as drawn once the palette is set.
    draw_101(r, rendition, {3, 0, 0}, {3, 0, 0}, 1, &index);
    EXPECT_TRUE(same(pixel_rgb32(r, 3, 0), rgba(0, 0, 0, 0)));
    vx_standin::set_owner_colors(owner, VX_True_Color, &palette);
    draw_101(r, rendition, {3, 0, 0}, {3, 0, 0}, 1, &index);
    // Entry 200 is (200, 255 - 200, 200 / 2) with alpha 0, and the stored alpha is 255.
    EXPECT_TRUE(same(pixel_rgb32(r, 3, 0), rgba(200, 55, 100, 255)));
    EXPECT_EQ(r.counters().calls_101, 2);
    EXPECT_EQ(r.counters().pixels_received, 11);
    EXPECT_EQ(r.counters().pixels_drawn, 4);
}

TEST_F(Framebuffer_Renderer, mapped_colour_stores_indices_and_maps_32_bit_pixels_to_the_nearest) {
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    VX_Framebuffer_Renderer r(&owner, {VX_Mapped_Color, 5, 4, true});
    // Rows from start.y down: row k of the pixels lands on device row 3 - k.
    const std::uint8_t indices[6] = {1, 2, 3, 4, 5, 6};
    // The image covers columns 3 to 5 of a framebuffer five wide, so indices 3 and 6 fall off the
    // right edge: 6 received, 4 drawn.
    draw_101(r, rendition, {3, 3, 0}, {5, 2, 0}, 3, indices);
    EXPECT_EQ(pixel_index8(r, 3, 3), 1);
    EXPECT_EQ(pixel_index8(r, 4, 3), 2);
    EXPECT_EQ(pixel_index8(r, 3, 2), 4);
    EXPECT_EQ(pixel_index8(r, 4, 2), 5);
    EXPECT_EQ(r.counters().pixels_received, 6);
    EXPECT_EQ(r.counters().pixels_drawn, 4);
    // (12, 243, 7) differs from entry 12, (12, 243, 6), by 1 in blue alone. The second pixel has
    // alpha 0 and leaves index 0 in place. The third equals entry 201, and its alpha of 7 plays no
    // part in the match.
    const VX_RGB32 colors[3] = {rgba(12, 243, 7), rgba(1, 1, 1, 0), rgba(201, 54, 100, 7)};
    draw_97(r, rendition, {0, 0, 0}, {2, 0, 0}, 12, colors);
    EXPECT_EQ(pixel_index8(r, 0, 0), 12);
    EXPECT_EQ(pixel_index8(r, 1, 0), 0);
    EXPECT_EQ(pixel_index8(r, 2, 0), 201);
    // Empty rectangles and missing pixels draw nothing and count no pixel.
    draw_101(r, rendition, {2, 0, 0}, {1, 0, 0}, 0, indices);
    draw_101(r, rendition, {0, 0, 0}, {0, 1, 0}, 0, indices);
    // The calls still count, which brings calls_101 to 4, while received stays at 6 + 3 = 9.
    draw_101(r, rendition, {0, 0, 0}, {0, 0, 0}, 0, nullptr);
    EXPECT_EQ(r.counters().calls_97, 1);
    EXPECT_EQ(r.counters().calls_101, 4);
    EXPECT_EQ(r.counters().pixels_received, 9);
    EXPECT_EQ(r.counters().pixels_drawn, 6);
    r.reset_counters();
    EXPECT_EQ(r.counters().pixels_received, 0);
}

// Probes the host with a rectangle that lies wholly inside another, so an empty answer to the
// restriction means the operation gives no results. The clipping tests that need a real region are
// skipped then.
bool triangulation_available() {
    const VX_Contour_Set inner = rectangle_region(1, 1, 3, 3);
    const VX_Contour_Set window = rectangle_region(0, 0, 10, 10);
    const VX_Contour_Set restricted(inner->process(VX_Contour_Operation_Restrict, window.get()));
    return static_cast<bool>(restricted);
}

TEST_F(Framebuffer_Renderer, clipped_runs_land_only_on_the_region_coverage) {
    if (!triangulation_available())
        GTEST_SKIP() << "the host's contour operations answer nothing yet";
    VX_Framebuffer_Renderer r(&owner, {VX_True_Color, 12, 10, false});
    // The region reaches past the window's left and bottom: it is restricted to the whole
    // window, (0, 0)-(12, 10), first; its right column (7) stays uncovered, and the window's
    // last row, inside the region, is covered.
    rendition.clip_region = rectangle_region(-5, 2, 7, 20);
    const std::vector<VX_RGB32> row(12, rgba(1, 2, 3));
    for (std::int32_t y = 0; y < 10; ++y)
        draw_97(r, rendition, {0, y, 0}, {11, y, 0}, 48, row.data());
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 12; ++x) {
            const bool inside = x < 7 && y >= 2;
            // The pixels sent are opaque and the framebuffer starts at 0, so alpha alone shows
            // whether a pixel landed.
            EXPECT_EQ(pixel_rgb32(r, x, y).alpha, inside ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(r.counters().pixels_drawn, 7 * 8);
    // Ten draws through the same region needed a single build; the coverage is kept between calls.
    EXPECT_EQ(r.coverage_builds(), 1);
    // Regions already seen are found again until more than four others have come between.
    const VX_Contour_Set regions[5] = {rendition.clip_region, rectangle_region(1, 1, 3, 3),
                                       rectangle_region(1, 1, 4, 3), rectangle_region(1, 1, 5, 3),
                                       rectangle_region(1, 1, 6, 3)};
    struct Step {
        std::int32_t region;
        std::int64_t builds;
    };
    // Going back to region 0 counts as a use, so building region 4 drops region 1, the one unused
    // for longest. Region 1 then needs build 6 and pushes out region 2, which needs build 7.
    const Step steps[] = {{1, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {1, 6}, {2, 7}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.region);
        rendition.clip_region = regions[step.region];
        // Row 0 lies outside all five regions, so only the lookup of the coverage matters here and
        // not the pixels.
        draw_97(r, rendition, {0, 0, 0}, {11, 0, 0}, 48, row.data());
        EXPECT_EQ(r.coverage_builds(), step.builds);
    }
}

// Random images, over the window's edges, through a region with holes in its rows (a ring of
// two rectangles): what lands is exactly what the coverage's cells let through, pixel for
// pixel, so the row spans clip as the cells do. 32-bit images hold pixels of alpha 0 in runs
// of every length, which are left out, and indexed ones are stored whole.
TEST_F(Framebuffer_Renderer, stores_what_the_coverage_cells_let_through) {
    if (!triangulation_available())
        GTEST_SKIP() << "the host's contour operations answer nothing yet";
    constexpr std::int32_t width = 70, height = 24;
    // The first four points are the outer rectangle and the last four the hole, which runs round
    // the opposite way.
    const VX_Point ring[8] = {{3, 2, 0},  {60, 2, 0},  {60, 21, 0}, {3, 21, 0},
                              {20, 6, 0}, {20, 17, 0}, {45, 17, 0}, {45, 6, 0}};
    const std::int32_t counts[2] = {4, 4};
    // One generator runs on through all four combinations, so each of them gets different images.
    Random_Case random(99);
    for (const VX_Color_System system : {VX_True_Color, VX_Mapped_Color}) {
        for (const bool clipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "system " << system << ", clipped " << clipped);
            VX_Framebuffer_Renderer r(&owner, {system, width, height, false});
            // The rendition still has the region of the previous pass, which would clip the
            // unclipped one.
            rendition.clip_region.release();
            if (clipped)
                rendition.clip_region = VX_Contour_Set(new VX_Contour_Set_Data(2, counts, ring));
            vx_standin::Clip_Coverage coverage;
            // The expected pixels are worked out from these cells, built apart from the renderer's
            // own. No cells means no clipping in the loops below.
            const std::uint8_t* cells =
                    clipped ? coverage.cells(*rendition.clip_region, width, height) : nullptr;
            ASSERT_TRUE(!clipped || cells != nullptr);
            // Row 12 is covered on both sides of the hole and not inside it.
            ASSERT_TRUE(!clipped || (cells[12 * width + 10] != 0 && cells[12 * width + 30] == 0 &&
                                     cells[12 * width + 50] != 0));
            // Starts at zero like a fresh framebuffer, with four bytes a pixel in true colour and
            // one in mapped colour.
            std::vector<std::uint8_t> expected(static_cast<std::size_t>(width * height) *
                                               (system == VX_True_Color ? 4 : 1));
            std::int64_t drawn = 0;
            for (std::int32_t image = 0; image < 40; ++image) {
                const std::int32_t w = random.pick(1, 90);
                const std::int32_t rows = random.pick(1, 4);
                const VX_DCI_Point start{random.pick(-10, 79), random.pick(-2, 25), 0};
                // Images may hang over several edges at once: start.x = -5 with w = 80 ends at x =
                // 74, past both sides of the 70 columns.
                const VX_DCI_Point end{start.x + w - 1, start.y - rows + 1, 0};
                std::vector<VX_RGB32> rgb32(static_cast<std::size_t>(w * rows));
                std::vector<std::uint8_t> index8(rgb32.size());
                bool hidden = false;
                // left is 0 at first, so the first pixel already draws a run length. It is
                // refilled at 0 before each decrement and therefore never passes below 0. Runs
                // carry on across the ends of image rows.
                for (std::size_t i = 0, left = 0; i < rgb32.size(); ++i, --left) {
                    if (left == 0) {
                        // A hidden run is always followed by a visible one, so hidden pixels come
                        // in separate stretches of up to nine.
                        hidden = !hidden && random.one_in(2);
                        left = static_cast<std::size_t>(random.pick(1, 9));
                    }
                    rgb32[i] = rgba(random.byte(), random.byte(), 7,
                                    hidden ? 0 : static_cast<std::uint8_t>(random.pick(1, 255)));
                    index8[i] = random.byte();
                }
                if (system == VX_True_Color)
                    draw_97(r, rendition, start, end, w * 4, rgb32.data());
                else
                    draw_101(r, rendition, start, end, w, index8.data());
                for (std::int32_t k = 0; k < rows; ++k) {
                    const std::int32_t y = start.y - k;
                    for (std::int32_t i = 0; i < w; ++i) {
                        const std::int32_t x = start.x + i;
                        const auto at = static_cast<std::size_t>(k * w + i);
                        // A pixel must be inside the window before its cell is looked up, as the
                        // index would otherwise reach another row or leave the grid.
                        if (x < 0 || x >= width || y < 0 || y >= height ||
                            (cells != nullptr && cells[y * width + x] == 0))
                            continue;
                        const auto cell = static_cast<std::size_t>(y * width + x);
                        if (system == VX_Mapped_Color) {
                            expected[cell] = index8[at];
                        } else if (rgb32[at].alpha != 0) {
                            std::memcpy(&expected[4 * cell], &rgb32[at], 4);
                        } else {
                            // An alpha of 0 keeps what an earlier image left in the cell and does
                            // not count as drawn.
                            continue;
                        }
                        // Counts writes and not distinct cells: a pixel covered by three images
                        // adds 3, and the renderer's counter must agree.
                        ++drawn;
                    }
                }
            }
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) {
                    const auto cell = static_cast<std::size_t>(y * width + x);
                    if (system == VX_Mapped_Color)
                        ASSERT_EQ(pixel_index8(r, x, y), expected[cell]) << x << "," << y;
                    else
                        ASSERT_EQ(std::memcmp(&expected[4 * cell], r.framebuffer()->rows[y] + 4 * x,
                                              4),
                                  0)
                                << x << "," << y;
                }
            EXPECT_EQ(r.counters().pixels_drawn, drawn);
        }
    }
}

TEST_F(Framebuffer_Renderer, a_region_outside_the_window_lets_nothing_through) {
    VX_Framebuffer_Renderer r(&owner, {VX_Mapped_Color, 8, 8, false});
    rendition.clip_region = rectangle_region(20, 20, 30, 30);
    const std::uint8_t row[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (std::int32_t y = 0; y < 8; ++y)
        draw_101(r, rendition, {0, y, 0}, {7, y, 0}, 8, row);
    EXPECT_EQ(r.counters().pixels_received, 64);
    EXPECT_EQ(r.counters().pixels_drawn, 0);
    // Eight rows are drawn but one build is enough, so coverage without a single covered cell is
    // kept like any other.
    EXPECT_EQ(r.coverage_builds(), 1);
}

TEST_F(Framebuffer_Renderer, an_empty_window_draws_nothing) {
    VX_Framebuffer_Renderer r(&owner, {VX_True_Color, -3, 4, true});
    // A negative width is settled to 0. Both draws below still count their pixel as received, one
    // without a clip region and one with it.
    EXPECT_EQ(r.settings().width, 0);
    const VX_RGB32 pixel = rgba(1, 2, 3);
    draw_97(r, rendition, {0, 0, 0}, {0, 0, 0}, 4, &pixel);
    rendition.clip_region = rectangle_region(0, 0, 3, 3);
    draw_97(r, rendition, {0, 0, 0}, {0, 0, 0}, 4, &pixel);
    EXPECT_EQ(r.counters().pixels_received, 2);
    EXPECT_EQ(r.counters().pixels_drawn, 0);
}

} // namespace

namespace {

using Clip_Coverage_Cache = Host_Test;

TEST_F(Clip_Coverage_Cache, keeps_nothing_from_a_build_the_host_could_not_finish) {
    // Three of the points lie outside the 40 by 30 window, so restricting the region has real work
    // to do.
    const VX_Point points[] = {{-6, 4, 0}, {36, 2, 0}, {8, 27, 0}, {20, -5, 0}, {30, 33, 0}};
    const VX_Contour_Set region(5, points, true);
    const auto coverage_of = [&](vx_standin::Clip_Coverage& coverage) {
        const std::uint8_t* cells = coverage.cells(*region, 40, 30);
        // Copies the cells out, so results can be compared after later calls; an empty vector
        // stands for a build that gave no coverage.
        return cells != nullptr ? std::vector<std::uint8_t>(cells, cells + 40 * 30)
                                : std::vector<std::uint8_t>();
    };
    vx_standin::Clip_Coverage clean_coverage;
    const std::vector<std::uint8_t> clean = coverage_of(clean_coverage);
    ASSERT_FALSE(clean.empty());

    // Allocation n failing, then each of the two host operations throwing.
    const std::int64_t calls = 2;
    bool reached = true;
    for (std::int64_t n = 0; reached; ++n) {
        SCOPED_TRACE(n);
        // A new object for each n, so nothing kept from an earlier round can answer the first
        // request.
        vx_standin::Clip_Coverage coverage;
        if (n < calls)
            vx_standin::throw_from_call_after(n == 0 ? vx_standin::Host_Call::contour_process
                                                     : vx_standin::Host_Call::triangulate,
                                              0);
        else
            vx_standin::fail_allocation_after(n - calls);
        const std::vector<std::uint8_t> first = coverage_of(coverage);
        // A failure still pending means the build finished with fewer allocations than that, so
        // every one has had its turn and the loop ends. It has to be asked before the faults are
        // reset.
        reached = n < calls || !vx_standin::allocation_failure_pending();
        vx_standin::reset_faults();
        // A build may come through a failure, but then its cells must equal the undisturbed ones;
        // otherwise it must report nothing.
        if (!first.empty()) {
            EXPECT_EQ(first, clean) << "a broken build passed for the coverage";
        }
        const std::int64_t builds = coverage.builds();
        EXPECT_EQ(coverage_of(coverage), clean);
        // After a failed first request the second has to build anew, which adds 1. After a good
        // one it is answered from what was kept, and the count stands still.
        EXPECT_EQ(coverage.builds(), builds + (first.empty() ? 1 : 0));
    }
}

} // namespace
