/*
 * Checks which bits a triangle fill changes, working up from its parts: moving a bit position,
 * filling a run of bits and starting an edge's fixed-point walk. Whole fills are then compared
 * with hand-drawn masks and with a reference that fills the same triangles in a Bit_Grid. Most
 * random tests start a mask and a grid from the same background, apply the same corners to both,
 * and compare the bits at the end. The last tests check relations between fills: neighbours along
 * a shared edge, and a region whose triangles arrive in another order.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "host/contract/vx_contour.h"

#include "masks/bit_pointer.h"
#include "masks/triangle_fill.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_support.h"
#include "tests/support/random_cases.h"

namespace {

using Triangle_Fill = Host_Test;

// Signed distance in bits from the first bit of base, so positions before base come out negative:
// byte -1, bit 7 gives -8 + 7 = -1.
std::int64_t bit_number(const std::uint8_t* base, const Bit_Pointer& p) {
    return (p.byte - base) * 8 + p.bit;
}

TEST(Bit_Pointer, advanced_designates_the_bit_n_further_for_either_sign) {
    std::uint8_t bytes[40] = {};
    // The base sits inside the array because the moves below reach from 8 bytes before it (bit 0,
    // n = -64) to 8 bytes after it (bit 7, n = 64), and pointers must stay within the array.
    std::uint8_t* const base = bytes + 16;
    // clang-format off
    struct Case { std::int32_t bit, n; std::ptrdiff_t byte; std::int32_t expected_bit; };
    // Bit numbers split into a byte, rounded down, and a bit from 0 to 7: 3 - 8 = -5 is byte -1,
    // bit 3, and 6 + 13 = 19 is byte 2, bit 3.
    const Case cases[] = {{0, -1, -1, 7}, {3, -8, -1, 3}, {6, 13, 2, 3}};
    // clang-format on
    for (const Case& c : cases) {
        const Bit_Pointer moved = Bit_Pointer{base, c.bit}.advanced(c.n);
        EXPECT_EQ(moved.byte, base + c.byte) << c.bit << " by " << c.n;
        EXPECT_EQ(moved.bit, c.expected_bit) << c.bit << " by " << c.n;
    }
    for (std::int32_t bit = 0; bit < 8; ++bit) {
        for (std::int32_t n = -64; n <= 64; ++n) {
            const Bit_Pointer from{base, bit};
            const Bit_Pointer moved = from.advanced(n);
            EXPECT_EQ(bit_number(base, moved), bit + n) << bit << " by " << n;
            // The sum alone would also accept an unnormalized position, since byte 0, bit 9 has
            // the same number as byte 1, bit 1; hence the bounds on the bit.
            EXPECT_GE(moved.bit, 0);
            EXPECT_LE(moved.bit, 7);
            EXPECT_EQ(from.byte, base);
        }
    }
}

TEST(Fill_Bit_Run, sets_exactly_count_bits_from_every_start_bit) {
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0xAA}}) {
        for (std::int32_t bit = 0; bit < 8; ++bit) {
            // Counts of -1 and 0 must leave the buffer as it was. The longest run, 40 bits from
            // bit 7, ends in the sixth byte after its start, well short of the end of the 12
            // bytes.
            for (std::int32_t count = -1; count <= 40; ++count) {
                // Canary bytes on both sides; the background is the complement of the value,
                // with 0x5A for 0xAA so that both bit states show up around the run.
                const std::uint8_t background = value == 0xAA ? 0x5A : std::uint8_t(~value);
                std::uint8_t bytes[12];
                std::memset(bytes, background, sizeof bytes);
                fill_bit_run({bytes + 2, bit}, count, value);
                for (std::int32_t n = 0; n < 12 * 8; ++n) {
                    // The run starts in byte 2, hence the 16: with bit = 3, n = 19 is the run's
                    // first bit. The expected bit is read from the value at n % 8, so a pattern
                    // such as 0xAA stays aligned to the bytes and does not restart where the run
                    // does.
                    const std::int32_t run_bit = n - 16 - bit;
                    const std::uint8_t source =
                            run_bit >= 0 && run_bit < count ? value : background;
                    const bool expected = (source & (0x80 >> (n % 8))) != 0;
                    const bool actual = (bytes[n / 8] & (0x80 >> (n % 8))) != 0;
                    ASSERT_EQ(actual, expected) << "value " << int(value) << " bit " << bit
                                                << " count " << count << " at bit " << n;
                }
            }
        }
    }
}

TEST(Edge_Stepper, starts_half_a_column_in_with_a_truncated_step) {
    // clang-format off
    struct Case { std::int32_t x0, x1, dy, x, step; };
    // Each x is x0 in 16.16 plus half a column, and each step is (x1 - x0) * 65536 / dy cut toward
    // zero: -11 * 65536 / 7 is -102985.1, giving -102985. Column 32767 is the largest whose start
    // still fits in a signed 32-bit number.
    const Case cases[] = {
        {3, -2, 4, 3 * 65536 + 32768, -5 * 16384},
        {0, 1, 3, 32768, 21845},            // 65536 / 3 truncated
        {0, -1, 3, 32768, -21845},          // toward zero, not toward minus infinity
        {5, -6, 7, 5 * 65536 + 32768, -102985},
        {7, 0, 1, 7 * 65536 + 32768, -7 * 65536},
        {0, -3, 2, 32768, -3 * 32768},
        {2, -7, 8, 2 * 65536 + 32768, -9 * 8192},
        {32767, 0, 5, 32767 * 65536 + 32768, -32767 * 65536 / 5},
        {0, 32767, 1, 32768, 32767 * 65536},
    };
    // clang-format on
    for (const Case& c : cases) {
        Edge_Stepper e{};
        e.start(c.x0, c.x1, c.dy);
        EXPECT_EQ(e.x, c.x) << c.x0 << " " << c.x1 << " " << c.dy;
        EXPECT_EQ(e.step, c.step) << c.x0 << " " << c.x1 << " " << c.dy;
    }
}

// Sets bits to one, so the drawn masks below start from zeros.
void fill(const VX_Shared_Image& mask, std::initializer_list<VX_Point> points) {
    std::vector<VX_Point> strip(points);
    fill_triangle_strip(mask, 0xFF, static_cast<std::int32_t>(strip.size()), strip.data());
}

TEST_F(Triangle_Fill, fills_rows_and_columns_short_of_the_bottom_and_right_edges) {
    VX_Shared_Image mask = new_mask(8, 5, 0x00);
    // The slanted edge moves left one column a row from 4.5, so row 1 ends at 3.5 and fills
    // columns 0 to 2. Row 4 holds the bottom corner and stays empty.
    fill(mask, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    EXPECT_TRUE(expect_mask(*mask, {"####....", "###.....", "##......", "#.......", "........"}));
    EXPECT_TRUE(padding_is(*mask, false));

    // Corners round to nearest with ties to even: 2.5 lands on 2 and 3.5 on 4.
    mask = new_mask(8, 5, 0x00);
    // The rounded corners are (2, 0), (6, 0) and (4, 4). In row 1 the edges stand at 2.5 + 0.5 = 3
    // and 6.5 - 0.5 = 6, which fills columns 3 to 5.
    fill(mask, {{2.5f, 0.0f, 9.0f}, {6.4f, 0.0f, 0.0f}, {3.5f, 3.5f, 0.0f}});
    EXPECT_TRUE(expect_mask(*mask, {"..####..", "...###..", "...##...", "....#...", "........"}));

    // Three corners on one row fill nothing.
    mask = new_mask(8, 5, 0x00);
    fill(mask, {{0, 2, 0}, {7, 2, 0}, {3, 2.4f, 0}});
    EXPECT_TRUE(expect_mask(*mask, {"........", "........", "........", "........", "........"}));
}

TEST_F(Triangle_Fill, fills_each_triangle_of_a_strip_with_new_points_replacing_the_oldest) {
    const VX_Point p[5] = {{1, 1, 0}, {9, 2, 0}, {2, 9, 0}, {11, 8, 0}, {5, 14, 0}};
    VX_Shared_Image strip = new_mask(16, 16, 0x00);
    fill_triangle_strip(strip, 0xFF, 5, p);

    // Point 3 takes the place of point 0 and point 4 that of point 1, which gives the corner sets
    // (0, 1, 2), (3, 1, 2) and (3, 4, 2).
    Bit_Grid expected(16, 16);
    reference_fill_triangle(expected, p[0], p[1], p[2], true);
    reference_fill_triangle(expected, p[3], p[1], p[2], true);
    reference_fill_triangle(expected, p[3], p[4], p[2], true);
    EXPECT_EQ(read_mask(*strip), expected) << picture(read_mask(*strip));

    VX_Shared_Image first = new_mask(16, 16, 0x00);
    fill_triangle_strip(first, 0xFF, 3, p);
    Bit_Grid one(16, 16);
    reference_fill_triangle(one, p[0], p[1], p[2], true);
    EXPECT_EQ(read_mask(*first), one);
}

TEST_F(Triangle_Fill, a_window_rectangle_leaves_the_last_row_and_column_whichever_diagonal) {
    const std::int32_t w = 37, h = 11;
    const VX_Point a{0, 0, 0}, b{w - 1.0f, 0, 0}, c{w - 1.0f, h - 1.0f, 0}, d{0, h - 1.0f, 0};
    // Each split holds two triangles of three points: the first cuts the rectangle along a-c, the
    // second along b-d.
    const std::array<std::array<VX_Point, 6>, 2> splits = {
            {{a, b, c, a, c, d}, {a, b, d, b, c, d}}};
    for (const auto& split : splits) {
        VX_Shared_Image first = new_mask(w, h, 0x00);
        VX_Shared_Image second = new_mask(w, h, 0x00);
        fill_triangle_strip(first, 0xFF, 3, split.data());
        fill_triangle_strip(second, 0xFF, 3, split.data() + 3);
        const Bit_Grid one = read_mask(*first), two = read_mask(*second);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                ASSERT_FALSE(one.at(x, y) && two.at(x, y)) << "overlap at " << x << "," << y;
                // Together the halves must cover the rectangle but for row h - 1 and column w - 1,
                // where its far corners lie.
                ASSERT_EQ(one.at(x, y) || two.at(x, y), x < w - 1 && y < h - 1) << x << "," << y;
            }
    }
}

TEST_F(Triangle_Fill, ignores_an_absent_mask_short_strips_and_corners_outside_the_mask) {
    const VX_Point inside[3] = {{0, 0, 0}, {6, 0, 0}, {0, 6, 0}};
    fill_triangle_strip(VX_Shared_Image(), 0xFF, 3, inside);

    VX_Shared_Image mask = new_mask(8, 8, 0x00);
    fill_triangle_strip(mask, 0xFF, 2, inside);
    fill_triangle_strip(mask, 0xFF, -1, inside);
    // A corner that rounds outside the mask's area, 0 .. 8 on pixel edges (or is not a
    // number), drops its triangle whole.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On this 8 x 8 mask 8.6 rounds to 9 and -0.6 to -1, both outside. One corner is enough to
    // drop a triangle, even where the rest of it lies over the mask.
    const VX_Point outside[][3] = {
            {{0, 0, 0}, {9, 0, 0}, {0, 7, 0}},     {{0, 0, 0}, {8.6f, 0, 0}, {0, 7, 0}},
            {{-0.6f, 0, 0}, {7, 0, 0}, {0, 7, 0}}, {{0, 0, 0}, {7, 0, 0}, {0, 9, 0}},
            {{0, 0, 0}, {7, 0, 0}, {nan, 7, 0}},   {{0, 0, 0}, {1e30f, 0, 0}, {0, -1e30f, 0}}};
    for (const auto& triangle : outside)
        fill_triangle_strip(mask, 0xFF, 3, triangle);
    EXPECT_EQ(read_mask(*mask), Bit_Grid(8, 8));
    EXPECT_TRUE(padding_is(*mask, false));

    // -0.4 still rounds onto the mask.
    const VX_Point edge[3] = {{-0.4f, 0, 0}, {7.4f, 0, 0}, {0, 7.4f, 0}};
    fill_triangle_strip(mask, 0xFF, 3, edge);
    // The corners round to (0, 0), (7, 0) and (0, 7), so row 0 fills columns 0 to 6 and leaves the
    // lowest bit clear.
    EXPECT_TRUE(mask->rows[0][0] == 0xFE);

    // Corners on the right and bottom edges (8.4 rounds to 8) fill up to the last column and
    // row, and nothing beyond: the two halves of the mask cover all of it and leave the
    // padding alone.
    VX_Shared_Image whole = new_mask(8, 8, 0x00);
    const VX_Point halves[4] = {{0, 0, 0}, {8.4f, 0, 0}, {0, 8, 0}, {8, 8.4f, 0}};
    fill_triangle_strip(whole, 0xFF, 4, halves);
    EXPECT_EQ(read_mask(*whole), Bit_Grid(8, 8, true)) << picture(read_mask(*whole));
    EXPECT_TRUE(padding_is(*whole, false));
}

// The range stops at 0.49 past each edge so that corners round to 0 .. w and 0 .. h; one beyond
// that would drop its triangle and leave nothing to compare.
VX_Point random_corner(Random_Case& random, std::int32_t w, std::int32_t h) {
    // Half the corners on the pixel grid or on its half points, where rounding ties sit.
    // Corners reach the right and bottom edges, where the fill stops at the last column and row.
    VX_Point p{random.between(-0.49f, static_cast<float>(w) + 0.49f),
               random.between(-0.49f, static_cast<float>(h) + 0.49f), 0.0f};
    if (random.one_in(2)) {
        // Snaps to halves, 3.3 becoming 3.5, and clamps afterwards: -0.49 would snap to -0.5, and
        // w + 0.49 to w + 0.5, which for an odd w rounds to w + 1, outside the mask.
        p.x = std::max(0.0f, std::round(p.x * 2.0f) / 2.0f);
        p.y = std::max(0.0f, std::round(p.y * 2.0f) / 2.0f);
        p.x = std::min(p.x, static_cast<float>(w));
        p.y = std::min(p.y, static_cast<float>(h));
    }
    return p;
}

// Four triangles go onto one mask, so later fills also run over bits set earlier. A failed ASSERT
// leaves just this helper, so a caller with more work to do must check HasFatalFailure.
void expect_fill_matches_reference(Random_Case& random, std::int32_t w, std::int32_t h) {
    const std::uint8_t value = random.one_in(2) ? 0x00 : 0xFF;
    VX_Shared_Image mask = new_mask(w, h, static_cast<std::uint8_t>(~value));
    Bit_Grid expected(w, h, value == 0x00);
    for (int t = 0; t < 4; ++t) {
        VX_Point corners[3];
        for (VX_Point& p : corners)
            p = random_corner(random, w, h);
        fill_triangle_strip(mask, value, 3, corners);
        reference_fill_triangle(expected, corners[0], corners[1], corners[2], value != 0);
    }
    const Bit_Grid actual = read_mask(*mask);
    ASSERT_EQ(actual, expected) << w << " x " << h;
    ASSERT_TRUE(padding_is(*mask, value == 0x00)) << w << " x " << h;
}

TEST_F(Triangle_Fill, matches_the_reference_on_random_triangles) {
    for_each_random_case(3000, [](Random_Case& c) {
        // Mostly small masks across byte boundaries; now and then tall ones, where the
        // truncated steps drift and the left and right edges may cross near a corner.
        const bool tall = c.seed() % 50 == 0;
        const std::int32_t w = tall ? 300 : c.pick(1, 70);
        const std::int32_t h = tall ? 1100 : c.pick(1, 70);
        expect_fill_matches_reference(c, w, h);
    });
}

TEST_F(Triangle_Fill, masks_wider_than_the_16_16_walk_get_the_same_fill) {
    // A corner on the right edge of the narrowest of these masks is at column 32768, and 32768 *
    // 65536 is 2^31, one more than a signed 32-bit number holds.
    for (const std::int32_t w : {32768, 32769, 40000, 70001}) {
        SCOPED_TRACE(w);
        for (std::int32_t k = 0; k < 6; ++k) {
            Random_Case random(static_cast<std::uint32_t>(100000 + k));
            expect_fill_matches_reference(random, w, 5 + k);
            if (HasFatalFailure())
                return;
        }
        VX_Shared_Image mask = new_mask(w, 3, 0x00);
        const VX_Point r[4] = {{0, 0, 0}, {w - 1.0f, 0, 0}, {w - 1.0f, 2, 0}, {0, 2, 0}};
        // The rectangle's corners are listed going round, while a strip needs them zigzag; in the
        // order of r its two triangles would overlap and leave part of the rectangle empty.
        const VX_Point strip[4] = {r[0], r[1], r[3], r[2]};
        fill_triangle_strip(mask, 0xFF, 4, strip);
        for (std::int32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(mask->rows[y][0], 0xFF);
            // Column w - 2 is the last one filled. For w = 32769 that is the lowest bit of byte
            // 4095, and the clear column after it is the highest bit of byte 4096.
            EXPECT_EQ(mask->rows[y][(w - 2) / 8] & (0x80 >> ((w - 2) % 8)), 0x80 >> ((w - 2) % 8));
            EXPECT_EQ(mask->rows[y][(w - 1) / 8] & (0x80 >> ((w - 1) % 8)), 0);
        }
        EXPECT_EQ(mask->rows[2][0], 0x00);
    }
}

// Two triangles on either side of a shared edge: no pixel is filled twice, and on every row
// of the edge where both fill, the spans meet at the edge's column.
TEST_F(Triangle_Fill, triangles_sharing_an_edge_neither_overlap_nor_leave_a_gap_along_it) {
    const std::int32_t w = 200, h = 200;
    for_each_random_case(2000, [&](Random_Case& c) {
        const auto corner = [&] {
            return VX_Point{static_cast<float>(c.pick(0, w - 1)),
                            static_cast<float>(c.pick(0, h - 1)), 0.0f};
        };
        const VX_Point p = corner(), q = corner(), r = corner(), s = corner();
        const auto side = [&](const VX_Point& v) {
            // The sign tells on which side of the line p-q the point lies. Coordinates are whole
            // numbers below 200, so the result is exact in a float.
            return (q.x - p.x) * (v.y - p.y) - (q.y - p.y) * (v.x - p.x);
        };
        // A product of zero is skipped too: a corner on the line, or p equal to q, leaves no two
        // triangles on opposite sides.
        if (side(r) * side(s) >= 0.0f)
            return; // not on opposite sides
        // Each triangle takes the shared edge in any corner order.
        const VX_Point a[3] = {p, q, r};
        const VX_Point b[3] = {s, q, p};
        VX_Shared_Image ma = new_mask(w, h, 0x00), mb = new_mask(w, h, 0x00);
        fill_triangle_strip(ma, 0xFF, 3, a);
        fill_triangle_strip(mb, 0xFF, 3, b);
        const Bit_Grid ga = read_mask(*ma), gb = read_mask(*mb);
        for (std::int32_t y = 0; y < h; ++y) {
            // These start as an empty span, so a high end still at -1 means that the triangle has
            // no pixel in the row.
            std::int32_t a_lo = w, a_hi = -1, b_lo = w, b_hi = -1;
            for (std::int32_t x = 0; x < w; ++x) {
                ASSERT_FALSE(ga.at(x, y) && gb.at(x, y)) << "overlap " << x << "," << y;
                if (ga.at(x, y)) {
                    a_lo = std::min(a_lo, x);
                    a_hi = std::max(a_hi, x);
                }
                if (gb.at(x, y)) {
                    b_lo = std::min(b_lo, x);
                    b_hi = std::max(b_hi, x);
                }
            }
            // The edge's lower end is left out, as in the fill; a level shared edge has no such
            // row and gets just the overlap check.
            const bool edge_row = y >= std::min(p.y, q.y) && y < std::max(p.y, q.y);
            if (edge_row && a_hi >= 0 && b_hi >= 0) {
                // Either triangle may be the left one, so the spans may meet in either order.
                ASSERT_TRUE(a_hi + 1 == b_lo || b_hi + 1 == a_lo)
                        << "row " << y << ": " << a_lo << ".." << a_hi << " and " << b_lo << ".."
                        << b_hi;
            }
        }
    });
}

struct Collected {
    std::vector<std::array<VX_Point, 3>> triangles;
};

// The user pointer must be a Collected; the corners are copied into it, so the list can be
// shuffled and filled after triangulate has returned.
void collect(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    static_cast<Collected*>(user)->triangles.push_back({*a, *b, *c});
}

// The mask of a region must not depend on how the host orders its triangles or their corners.
TEST_F(Triangle_Fill, a_region_fills_the_same_whatever_order_of_triangles_and_corners) {
    const std::int32_t w = 90, h = 70;
    for_each_random_case(150, [&](Random_Case& random) {
        std::vector<VX_Point> points;
        const std::int32_t count = random.pick(3, 12);
        for (std::int32_t i = 0; i < count; ++i)
            points.push_back(random_corner(random, w, h));
        const VX_Contour_Set region(count, points.data(), true);
        ASSERT_TRUE(region);

        VX_Shared_Image host_order = new_mask(w, h, 0xFF);
        fill_region(*region, host_order, 0x00);
        Collected collected;
        region->triangulate(collect, &collected);

        random.shuffle(collected.triangles);
        VX_Shared_Image permuted = new_mask(w, h, 0xFF);
        Bit_Grid expected(w, h, true);
        // The target holds the address of permuted, which must therefore outlive the calls that
        // fill through it.
        Mask_Fill_Target target{0x00, &permuted};
        for (auto& t : collected.triangles) {
            std::array<int, 3> order = {0, 1, 2};
            // Zero to five steps from the sorted order reach the six corner orders, from 0, 1, 2
            // to 2, 1, 0, without wrapping round.
            for (std::int32_t skip = random.pick(0, 5); skip > 0; --skip)
                std::next_permutation(order.begin(), order.end());
            triangle_to_mask(&t[order[0]], &t[order[1]], &t[order[2]], &target);
            // The reference takes the corners in their collected order, while the mask gets them
            // permuted, so a fill that depended on corner order would show as a difference.
            reference_fill_triangle(expected, t[0], t[1], t[2], false);
        }
        ASSERT_EQ(read_mask(*permuted), read_mask(*host_order));
        ASSERT_EQ(read_mask(*permuted), expected);
    });
}

} // namespace
