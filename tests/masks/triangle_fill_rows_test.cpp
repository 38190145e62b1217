#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"

#include "masks/triangle_fill.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_support.h"
#include "tests/support/random_cases.h"
#include "tests/support/triangle_strip_fill.h"

namespace {

using Region_Rows = Host_Test;
using Corners = std::array<VX_Point, 3>;

constexpr std::uint8_t canary = 0xC3;
constexpr std::int32_t guard = 8;

// A 1-bit mask reached only through its rows table, whose rows need not be a whole number of
// 64-bit words: either shuffled in memory, each between canary bytes, or back to back
// bottom-up as the host lays them, between canaries at both ends.
class Table_Mask : public VX_Image_Data {
public:
    Table_Mask(std::int32_t w,
               std::int32_t h,
               std::int32_t bytes_per_row,
               bool back_to_back,
               Random_Case& c)
        : back_to_back_(back_to_back), table_(static_cast<std::size_t>(h)) {
        width = w;
        height = h;
        format = VX_Image_Format_Mask_1bit;
        row_bytes = bytes_per_row;
        const std::int32_t slot = back_to_back ? row_bytes : row_bytes + 2 * guard;
        bytes.assign(static_cast<std::size_t>(h * slot + 2 * guard), canary);
        std::vector<std::int32_t> place(static_cast<std::size_t>(h));
        std::iota(place.rbegin(), place.rend(), 0);
        if (!back_to_back)
            std::shuffle(place.begin(), place.end(), c.random());
        for (std::int32_t y = 0; y < h; ++y) {
            table_[static_cast<std::size_t>(y)] =
                    bytes.data() + guard + place[static_cast<std::size_t>(y)] * slot;
            for (std::int32_t i = 0; i < row_bytes; ++i)
                table_[static_cast<std::size_t>(y)][i] = c.byte();
        }
        rows = table_.data();
    }
    Table_Mask* clone() const override { return nullptr; }

    bool canaries_intact() const {
        const auto intact = [](const std::uint8_t* from) {
            return std::all_of(from, from + guard, [](std::uint8_t b) { return b == canary; });
        };
        if (back_to_back_)
            return intact(bytes.data()) && intact(bytes.data() + bytes.size() - guard);
        for (std::int32_t y = 0; y < height; ++y)
            if (!intact(rows[y] - guard) || !intact(rows[y] + row_bytes))
                return false;
        return true;
    }

    std::vector<std::uint8_t> bytes;

private:
    bool back_to_back_;
    std::vector<std::uint8_t*> table_;
};

bool bit_at(const std::uint8_t* row, std::int64_t x) {
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

void collect(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    static_cast<std::vector<Corners>*>(user)->push_back({*a, *b, *c});
}

// Triangles of the kinds a region gives and more: the host's triangulation of a polygon (edges
// shared along fans and strips), rectangles split on a diagonal (edges straight down, rows
// alike), and loose triangles that overlap, cross and stick out of the mask.
std::vector<Corners> random_triangles(Random_Case& c, std::int32_t w, std::int32_t h) {
    std::vector<Corners> triangles;
    const auto x = [&] { return static_cast<float>(c.pick(-2, w + 1)) + c.pick(0, 3) * 0.25f; };
    const auto y = [&] { return static_cast<float>(c.pick(-2, h + 1)) + c.pick(0, 3) * 0.25f; };
    for (std::int32_t group = c.pick(1, 4); group > 0; --group) {
        switch (c.pick(0, 2)) {
        case 0: {
            std::vector<VX_Point> points(static_cast<std::size_t>(c.pick(3, 12)));
            for (VX_Point& p : points)
                p = {std::clamp(x(), 0.0f, w + 0.0f), std::clamp(y(), 0.0f, h + 0.0f), 0.0f};
            const VX_Contour_Set polygon(static_cast<std::int32_t>(points.size()), points.data(),
                                         true);
            if (polygon)
                polygon->triangulate(collect, &triangles);
            break;
        }
        case 1: {
            const float l = static_cast<float>(c.pick(0, w)), r = static_cast<float>(c.pick(0, w));
            const float t = static_cast<float>(c.pick(0, h)), b = static_cast<float>(c.pick(0, h));
            triangles.push_back({VX_Point{l, t, 0}, VX_Point{r, t, 0}, VX_Point{r, b, 0}});
            triangles.push_back({VX_Point{l, t, 0}, VX_Point{r, b, 0}, VX_Point{l, b, 0}});
            break;
        }
        default:
            for (std::int32_t k = c.pick(1, 12); k > 0; --k)
                triangles.push_back(
                        {VX_Point{x(), y(), 0}, VX_Point{x(), y(), 0}, VX_Point{x(), y(), 0}});
            break;
        }
    }
    // Now and then more than one turn's worth, so that later turns add to rows written before.
    if (c.one_in(8))
        while (static_cast<std::int32_t>(triangles.size()) <= Region_Fill::capacity + 3)
            triangles.push_back(
                    {VX_Point{x(), y(), 0}, VX_Point{x(), y(), 0}, VX_Point{x(), y(), 0}});
    return triangles;
}

// Every way a region fill is used: a mask prepared row by row with its extents noted (as a
// build does, and again into the same extents), extents noted over a mask left as it was, and
// spans alone. Each gives the bits of the per-pixel reference, exactly the extents of the
// pixels covered, and nothing outside the rows; runs, where noted, cover only covered pixels,
// and in one turn a widest run of them.
TEST_F(Region_Rows, fill_as_the_reference_does_with_exact_extents_through_any_rows_table) {
    for_each_random_case(1500, [](Random_Case& c) {
        // Now and then a mask wider than the 16.16 walk, or a narrow tall one, where the
        // truncated steps of thin triangles drift until their edges cross near a corner.
        const std::int32_t shape = c.pick(0, 39);
        const std::int32_t w = shape == 0   ? c.pick(32760, 33000)
                               : shape == 1 ? c.pick(2, 24)
                                            : c.pick(1, 200);
        const std::int32_t h = shape == 0   ? c.pick(1, 6)
                               : shape == 1 ? c.pick(600, 1200)
                                            : c.pick(1, 90);
        const std::int32_t bytes_per_row = (w + 7) / 8 + c.pick(0, 9) * c.pick(0, 1);
        const std::uint8_t value = c.pick(0, 2) == 0 ? std::uint8_t{0xAA} : c.byte();
        const std::uint8_t background = c.byte();
        const std::int32_t mode = c.pick(0, 3);
        const bool notes = mode != 3;
        const bool prepares = mode <= 1;
        const bool twice = mode == 1;

        auto* table = new Table_Mask(w, h, bytes_per_row, c.one_in(2), c);
        const VX_Shared_Image mask(table);
        std::vector<std::vector<std::uint8_t>> before(static_cast<std::size_t>(h));
        for (std::int32_t y = 0; y < h; ++y)
            before[static_cast<std::size_t>(y)].assign(table->rows[y],
                                                       table->rows[y] + bytes_per_row);

        std::vector<Pixel_Span> columns(static_cast<std::size_t>(h), Pixel_Span{-5, 77});
        std::vector<Pixel_Span> runs(static_cast<std::size_t>(h), Pixel_Span{-5, 77});
        const bool with_runs = c.one_in(2);
        Fill_Extents extents{
                {0, 0}, columns.data(), prepares, background, with_runs ? runs.data() : nullptr};
        Bit_Grid covered(w, h);
        bool one_turn = !twice;
        for (std::int32_t pass = twice ? 2 : 1; pass > 0; --pass) {
            const std::vector<Corners> triangles = random_triangles(c, w, h);
            one_turn = one_turn && triangles.size() <= std::size_t{Region_Fill::capacity};
            Region_Fill fill(mask, value, notes ? &extents : nullptr);
            for (const Corners& t : triangles) {
                fill.add(t[0], t[1], t[2]);
                reference_fill_triangle(covered, t[0], t[1], t[2], true);
            }
            fill.finish();
        }
        ASSERT_TRUE(table->canaries_intact());

        Pixel_Span rows{0, 0};
        for (std::int32_t y = 0; y < h; ++y) {
            Pixel_Span span{0, 0};
            for (std::int32_t x = 0; x < w; ++x) {
                if (covered.at(x, y) == 0)
                    continue;
                if (span.first >= span.stop)
                    span.first = x;
                span.stop = x + 1;
            }
            if (span.first < span.stop) {
                rows.first = rows.first < rows.stop ? rows.first : y;
                rows.stop = y + 1;
            }
            // A prepared row holds background but for its spans, padding included; the
            // caller sets the rows outside the extents, as a build does.
            const bool whole = prepares && y >= extents.rows.first && y < extents.rows.stop;
            const std::uint8_t* row = table->rows[y];
            const std::uint8_t* old = before[static_cast<std::size_t>(y)].data();
            for (std::int64_t x = 0; x < std::int64_t{bytes_per_row} * 8; ++x) {
                const bool inside = x < w && covered.at(static_cast<std::int32_t>(x), y) != 0;
                const std::uint8_t* source = inside ? &value : whole ? &background : nullptr;
                const bool expected = source != nullptr ? bit_at(source, x % 8) : bit_at(old, x);
                if (prepares && !whole && !inside)
                    continue; // the caller's to set
                ASSERT_EQ(bit_at(row, x), expected)
                        << "bit " << x << " of row " << y << " in a " << w << " x " << h
                        << " mask of " << bytes_per_row << "-byte rows, mode " << mode;
            }
            if (!notes || y < rows.first || y >= rows.stop)
                continue;
            const Pixel_Span got = columns[static_cast<std::size_t>(y)];
            if (span.first >= span.stop)
                ASSERT_GE(got.first, got.stop) << "row " << y;
            else
                ASSERT_TRUE(got.first == span.first && got.stop == span.stop)
                        << "row " << y << ": " << got.first << ".." << got.stop << " for "
                        << span.first << ".." << span.stop;
            if (!with_runs)
                continue;
            const Pixel_Span run = runs[static_cast<std::size_t>(y)];
            for (std::int32_t x = run.first; x < run.stop; ++x)
                ASSERT_TRUE(x >= 0 && x < w && covered.at(x, y) != 0)
                        << "row " << y << ": run " << run.first << ".." << run.stop;
            std::int32_t widest = 0;
            for (std::int32_t x = 0, length = 0; x < w; ++x) {
                length = covered.at(x, y) != 0 ? length + 1 : 0;
                widest = std::max(widest, length);
            }
            const std::int32_t length = run.first < run.stop ? run.stop - run.first : 0;
            if (one_turn) {
                ASSERT_EQ(length, widest) << "row " << y;
            } else if (widest > 0) {
                ASSERT_GT(length, 0) << "row " << y;
            }
        }
        if (notes) {
            ASSERT_EQ(extents.rows.first, rows.first);
            ASSERT_EQ(extents.rows.stop, rows.stop);
        }
    });
}

// Two triangles sharing the edge (25, 728)-(39, 1068). The right one is a sliver whose edges,
// walked with truncated steps, cross at row 1056 (its left edge in column 39, its right one in
// 38), so there it covers nothing and its neighbour alone decides: the neighbour's column 38
// must stay filled.
TEST_F(Region_Rows, a_sliver_whose_edges_cross_leaves_its_neighbour_whole) {
    const VX_Point sliver[3] = {{9, 339, 0}, {25, 728, 0}, {39, 1068, 0}};
    const VX_Point neighbour[3] = {{25, 728, 0}, {39, 1068, 0}, {20, 1068, 0}};
    const VX_Shared_Image mask = new_mask(48, 1100, 0x00);
    Region_Fill fill(mask, 0xFF, nullptr);
    fill.add(sliver[0], sliver[1], sliver[2]);
    fill.add(neighbour[0], neighbour[1], neighbour[2]);
    fill.finish();
    Bit_Grid expected(48, 1100);
    reference_fill_triangle(expected, sliver[0], sliver[1], sliver[2], true);
    reference_fill_triangle(expected, neighbour[0], neighbour[1], neighbour[2], true);
    ASSERT_EQ(expected.at(38, 1056), 1);
    EXPECT_EQ(read_mask(*mask), expected);
}

// The build's own road: the host's triangles of a region, delivered through fill_region, give
// the mask that filling each triangle in turn gives.
TEST_F(Region_Rows, fill_region_gives_the_triangle_by_triangle_mask) {
    for_each_random_case(200, [](Random_Case& c) {
        const std::int32_t w = c.pick(1, 120), h = c.pick(1, 60);
        std::vector<VX_Point> points(static_cast<std::size_t>(c.pick(3, 16)));
        for (VX_Point& p : points)
            p = {static_cast<float>(c.pick(0, w)), static_cast<float>(c.pick(0, h)), 0};
        const VX_Contour_Set region(static_cast<std::int32_t>(points.size()), points.data(), true);
        ASSERT_TRUE(region);
        const VX_Shared_Image rows = new_mask(w, h, 0xFF);
        const VX_Shared_Image triangles = new_mask(w, h, 0xFF);
        fill_region(*region, rows, 0x00);
        Mask_Fill_Target target{0x00, &triangles};
        region->triangulate(triangle_to_mask, &target);
        ASSERT_EQ(read_mask(*rows), read_mask(*triangles)) << picture(read_mask(*rows));
        ASSERT_TRUE(padding_is(*rows, true));
    });
}

TEST_F(Region_Rows, leave_an_absent_mask_and_one_of_another_format_alone) {
    const VX_Point a{0, 0, 0}, b{6, 0, 0}, c{0, 6, 0};
    Region_Fill none(VX_Shared_Image(), 0x00, nullptr);
    none.add(a, b, c);
    none.finish();
    const VX_Shared_Image other(8, 8, VX_Image_Format_Index8, 0, nullptr, false);
    std::vector<Pixel_Span> columns(8);
    Fill_Extents extents{{0, 0}, columns.data(), true, 0xFF};
    Region_Fill fill(other, 0xFF, &extents);
    fill.add(a, b, c);
    fill.finish();
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(other->rows[y][x], 0);
    EXPECT_GE(extents.rows.first, extents.rows.stop);
}

} // namespace
