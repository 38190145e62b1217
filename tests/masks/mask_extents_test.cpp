#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "tests/support/guarded_image.h"
#include "tests/support/mask_support.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/reference_writers.h"

namespace {

using Random = std::mt19937;

std::int32_t pick(Random& random, std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
}

struct Case {
    std::int32_t width;
    std::int32_t height;
    VX_Contour_Set region;
    std::string text;
};

// One to three random polygons, in the window, around it or now and then small and far from
// its centre, so that what is visible ranges from nothing to nearly everything.
Case random_case(std::int32_t number) {
    Random random(static_cast<std::uint32_t>(number) * 40503u + 3u);
    Case c;
    c.width = pick(random, 1, 150);
    c.height = pick(random, 1, 60);
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    std::ostringstream text;
    text << "case " << number << ": window " << c.width << " x " << c.height << ",";
    for (std::int32_t contour = pick(random, 1, 3); contour > 0; --contour) {
        const bool small = pick(random, 0, 2) == 0;
        const std::int32_t cx = pick(random, -10, c.width + 10);
        const std::int32_t cy = pick(random, -10, c.height + 10);
        const std::int32_t reach = small ? 6 : std::max(c.width, c.height);
        counts.push_back(pick(random, 3, 8));
        text << " |";
        for (std::int32_t i = 0; i < counts.back(); ++i) {
            const VX_Point p{static_cast<float>(cx + pick(random, -reach, reach)) / 1.0f +
                                     static_cast<float>(pick(random, 0, 3)) / 4.0f,
                             static_cast<float>(cy + pick(random, -reach, reach)), 0.0f};
            points.push_back(p);
            text << " (" << p.x << "," << p.y << ")";
        }
    }
    c.region = VX_Contour_Set(new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()),
                                                      counts.data(), points.data()));
    c.text = text.str();
    return c;
}

using Mask_Extents = Host_Test;

// A build over a mask that an earlier one left nearly all clear gives exactly the per-pixel
// reference fill of the restricted region's triangles, padding suppressed; and it notes
// exactly where it cleared bits: the first and last rows holding any, and in each of those
// rows the first and last clear column (a row between without any says so).
TEST_F(Mask_Extents, a_built_mask_is_the_reference_fill_and_knows_where_its_clear_bits_are) {
    const Random_Case_Range range = random_case_range(1500);
    std::int64_t partly_visible = 0;
    for (std::int64_t k = 0; k < range.count; ++k) {
        const auto number = static_cast<std::int32_t>(range.first + k);
        const Case c = random_case(number);
        Mask_Cache_Entry entry;
        entry.resize(c.width, c.height);
        const VX_Point window[4] = {{-1, -1, 0},
                                    {static_cast<float>(c.width), -1, 0},
                                    {static_cast<float>(c.width), static_cast<float>(c.height), 0},
                                    {-1, static_cast<float>(c.height), 0}};
        entry.rebuild(VX_Contour_Set(4, window, true));
        entry.rebuild(c.region);
        ASSERT_TRUE(entry.extents_known) << c.text;
        const Bit_Grid bits = read_mask(*entry.image);
        Bit_Grid reference(c.width, c.height, true);
        if (entry.region)
            entry.region->triangulate(
                    [](const VX_Point* a, const VX_Point* b, const VX_Point* p, void* user) {
                        reference_fill_triangle(*static_cast<Bit_Grid*>(user), *a, *b, *p, false);
                    },
                    &reference);
        ASSERT_EQ(bits, reference) << c.text << "\n" << picture(bits);
        ASSERT_TRUE(padding_is(*entry.image, true)) << c.text;
        Pixel_Span rows{0, 0};
        std::vector<Pixel_Span> columns(static_cast<std::size_t>(c.height), Pixel_Span{0, 0});
        for (std::int32_t y = 0; y < c.height; ++y) {
            Pixel_Span& row = columns[static_cast<std::size_t>(y)];
            for (std::int32_t x = 0; x < c.width; ++x) {
                if (bits.at(x, y) != 0)
                    continue;
                if (row.first >= row.stop)
                    row.first = x;
                row.stop = x + 1;
            }
            if (row.first < row.stop) {
                if (rows.first >= rows.stop)
                    rows.first = y;
                rows.stop = y + 1;
            }
        }
        ASSERT_EQ(entry.visible_rows.first, rows.first) << c.text;
        ASSERT_EQ(entry.visible_rows.stop, rows.stop) << c.text;
        for (std::int32_t y = rows.first; y < rows.stop; ++y) {
            const Pixel_Span want = columns[static_cast<std::size_t>(y)];
            const Pixel_Span got = entry.visible_columns[static_cast<std::size_t>(y)];
            if (want.first >= want.stop)
                ASSERT_GE(got.first, got.stop) << c.text << ", row " << y;
            else
                ASSERT_TRUE(got.first == want.first && got.stop == want.stop)
                        << c.text << ", row " << y << ": " << got.first << ".." << got.stop
                        << " for " << want.first << ".." << want.stop;
        }
        partly_visible += rows.first > 0 || rows.stop < c.height - 1 ? 1 : 0;
    }
    EXPECT_GT(partly_visible, range.count / 4);
}

// The masked writers, given a built mask, store exactly what the per-pixel reference stores
// through its bits. Bits outside the noted rows and columns are then cleared, which would let
// pixels through wherever a writer still read them: the picture must not change.
class Visible_Writers : public Pixel_Test {};

TEST_F(Visible_Writers, store_what_the_reference_does_without_reading_outside_the_extents) {
    use_known_inverse_index();
    renderer_->magic_color_index = 245;
    const Random_Case_Range range = random_case_range(600);
    for (std::int64_t k = 0; k < range.count; ++k) {
        const auto number = static_cast<std::int32_t>(range.first + k);
        const Case c = random_case(number);
        Random random(static_cast<std::uint32_t>(number) + 17u);
        const bool rgb32 = number % 2 == 0;
        const bool hatched = number % 4 >= 2;
        const bool tampered = number % 8 >= 4;
        const std::int32_t size = rgb32 ? 4 : 1;
        const std::int32_t columns = pick(random, 1, c.width + 6);
        const std::int32_t rows = pick(random, 1, c.height + 6);
        const VX_DCI_Point start{pick(random, -6, c.width), pick(random, 0, c.height + 6), 0.0f};
        const VX_DCI_Point end{start.x + columns - 1, start.y - rows + 1, 0.0f};
        const std::int32_t row_bytes = columns * size + pick(random, 0, 3);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row_bytes * rows));
        for (std::uint8_t& b : pixels)
            b = static_cast<std::uint8_t>(pick(random, 0, 255) < 30 ? 0 : random());

        renderer_->mask_cache = Mask_Cache::create();
        ASSERT_TRUE(renderer_->mask_cache->find_or_build(c.region, c.width, c.height));
        const Mask_Cache_Entry& entry = *renderer_->mask_cache->head;
        const Bit_Grid bits = read_mask(*entry.image);
        Reference_Mask mask(static_cast<std::size_t>(c.height),
                            std::vector<bool>(static_cast<std::size_t>(c.width)));
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = bits.at(x, y) != 0;
        if (tampered) {
            for (std::int32_t y = 0; y < c.height; ++y) {
                const bool inside = y >= entry.visible_rows.first && y < entry.visible_rows.stop;
                const Pixel_Span span = inside ? entry.visible_columns[static_cast<std::size_t>(y)]
                                               : Pixel_Span{0, 0};
                for (std::int32_t b = 0; b < entry.image->row_bytes; ++b)
                    if (span.first >= span.stop || (b + 1) * 8 <= span.first || b * 8 >= span.stop)
                        entry.image->rows[y][b] = 0x00;
            }
        }

        const VX_Shared_Image buffer(new Guarded_Image(
                c.width, c.height, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 9));
        const auto& guarded = static_cast<const Guarded_Image&>(*buffer);
        Reference_Picture expected = guarded.contents();
        reference_buffered_write(expected, {start, end, row_bytes, pixels.data()}, rgb32, hatched,
                                 start, renderer_->magic_color_index, renderer_->inverse_index,
                                 &mask);
        Image_Filter_Renderer& r = *renderer_;
        r.color_buffer = buffer;
        r.window_width = c.width;
        r.window_height = c.height;
        VX_Rendition rendition;
        rendition.clip_region = c.region;
        const VX_Rendition* q = &rendition;
        const auto* rgb = reinterpret_cast<const VX_RGB32*>(pixels.data());
        if (rgb32 && hatched)
            r.write_rgb32_masked_hatched(q, start, end, row_bytes, rgb, start);
        else if (rgb32)
            r.write_rgb32_masked(q, start, end, row_bytes, rgb);
        else if (hatched)
            r.write_index8_masked_hatched(q, start, end, row_bytes, pixels.data(), start);
        else
            r.write_index8_masked(q, start, end, row_bytes, pixels.data());
        r.color_buffer.release();
        ASSERT_TRUE(guarded.canaries_intact()) << c.text;
        ASSERT_EQ(guarded.contents(), expected)
                << c.text << "; image (" << start.x << "," << start.y << ")-(" << end.x << ","
                << end.y << ")" << (rgb32 ? " rgb32" : " index8") << (hatched ? " hatched" : "")
                << (tampered ? ", bits outside the extents cleared" : "");
    }
}

} // namespace
