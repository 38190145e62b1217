/*
 * Checks, over random windows and polygon regions, that a built mask holds the right bits, that
 * the spans noted beside it tell where its clear bits are, and that masked drawing can rely on
 * those spans. A clear bit lets its pixel through and a set bit hides it. One generator feeds both
 * tests: the first compares an entry rebuilt in place with a reference fill, then derives the
 * spans again by scanning the bits; the second draws through a cached mask and compares the
 * picture with a per-pixel reference. Spans are half open throughout, and first >= stop means
 * empty.
 */
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "tests/support/guarded_image.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_support.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"
#include "tests/support/test_image.h"

namespace {

// One window size with a region to mask in it; text spells out both, so that a failed assertion
// shows the input that caused it.
struct Case {
    std::int32_t width;
    std::int32_t height;
    VX_Contour_Set region;
    std::string text;
};

// One to three random polygons, in the window, around it or now and then small and far from
// its centre, so that what is visible ranges from nothing to nearly everything.
Case random_case(Random_Case& random) {
    Case c;
    c.width = random.pick(1, 150);
    c.height = random.pick(1, 60);
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    std::ostringstream text;
    text << "window " << c.width << " x " << c.height << ",";
    for (std::int32_t contour = random.pick(1, 3); contour > 0; --contour) {
        const bool small = random.one_in(3);
        const std::int32_t cx = random.pick(-10, c.width + 10);
        const std::int32_t cy = random.pick(-10, c.height + 10);
        // A small polygon stays within 6 pixels of its centre along y, and within 6.75 along x
        // once the quarters are added. As the centre may lie 10 pixels outside the window, such a
        // polygon can miss it altogether.
        const std::int32_t reach = small ? 6 : std::max(c.width, c.height);
        counts.push_back(random.pick(3, 8));
        text << " |";
        for (std::int32_t i = 0; i < counts.back(); ++i) {
            // Only x gets a fraction, in quarters: centre 10, offset -3 and a pick of 3 give 7.75.
            // Each y is a whole number.
            const VX_Point p{static_cast<float>(cx + random.pick(-reach, reach)) +
                                     static_cast<float>(random.pick(0, 3)) / 4.0f,
                             static_cast<float>(cy + random.pick(-reach, reach)), 0.0f};
            points.push_back(p);
            text << " (" << p.x << "," << p.y << ")";
        }
    }
    // The points of all contours lie back to back, and counts tells how many belong to each, so
    // the counts must add up to the number of points.
    c.region = VX_Contour_Set(new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()),
                                                      counts.data(), points.data()));
    c.text = text.str();
    return c;
}

using Mask_Extents = Host_Test;

// A build over a mask that an earlier one left nearly all clear gives exactly the per-pixel
// reference fill of the restricted region's triangles, padding suppressed; and it notes
// exactly where it cleared bits: the first and last rows holding any, in each of those rows
// the first and last clear column (a row between without any says so), and a widest run of
// clear columns, every one of them clear.
TEST_F(Mask_Extents, a_built_mask_is_the_reference_fill_and_knows_where_its_clear_bits_are) {
    std::int64_t cases = 0, partly_visible = 0;
    for_each_random_case(1500, [&](Random_Case& random) {
        ++cases;
        const Case c = random_case(random);
        Mask_Cache_Entry entry;
        entry.resize(c.width, c.height);
        // The corners lie on -1 and on the width and height, so this first build clears bits up to
        // the window's edges. Any that the second build failed to set again would differ from the
        // reference below.
        const VX_Point window[4] = {{-1, -1, 0},
                                    {static_cast<float>(c.width), -1, 0},
                                    {static_cast<float>(c.width), static_cast<float>(c.height), 0},
                                    {-1, static_cast<float>(c.height), 0}};
        entry.rebuild(VX_Contour_Set(4, window, true));
        entry.rebuild(c.region);
        ASSERT_TRUE(entry.extents_known) << c.text;
        const Bit_Grid bits = read_mask(*entry.image);
        // The reference starts with every bit set and each triangle clears its pixels. An entry
        // left without a region therefore has to hide the whole window.
        Bit_Grid reference(c.width, c.height, true);
        if (entry.region)
            entry.region->triangulate(
                    [](const VX_Point* a, const VX_Point* b, const VX_Point* p, void* user) {
                        // The callback captures nothing; the grid reaches it through the user
                        // pointer.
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
                // An empty span takes its start from the first clear column, and each later one
                // moves only the stop. Clear columns 3, 4 and 7 give 3..8, with the hidden 5 and 6
                // inside.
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
        // With no clear bit at all, the noted rows must be exactly 0..0; a hidden row between
        // visible ones may hold any empty span.
        ASSERT_EQ(entry.open_rows.first, rows.first) << c.text;
        ASSERT_EQ(entry.open_rows.stop, rows.stop) << c.text;
        for (std::int32_t y = rows.first; y < rows.stop; ++y) {
            const Pixel_Span want = columns[static_cast<std::size_t>(y)];
            const Pixel_Span got = entry.open_columns[static_cast<std::size_t>(y)];
            if (want.first >= want.stop)
                ASSERT_GE(got.first, got.stop) << c.text << ", row " << y;
            else
                ASSERT_TRUE(got.first == want.first && got.stop == want.stop)
                        << c.text << ", row " << y << ": " << got.first << ".." << got.stop
                        << " for " << want.first << ".." << want.stop;
            std::int32_t widest = 0;
            for (std::int32_t x = 0, run = 0; x < c.width; ++x) {
                // A set bit starts the count again: clear columns 3, 4 and 7 count 1, 2, 0, 0, 1,
                // so the widest run is 2.
                run = bits.at(x, y) != 0 ? 0 : run + 1;
                widest = std::max(widest, run);
            }
            const Pixel_Span run = entry.open_runs[static_cast<std::size_t>(y)];
            // Length and clear bits are compared, not position, so either of two equally wide runs
            // will do.
            ASSERT_EQ(run.first < run.stop ? run.stop - run.first : 0, widest)
                    << c.text << ", row " << y;
            for (std::int32_t x = run.first; x < run.stop; ++x)
                ASSERT_EQ(bits.at(x, y), 0) << c.text << ", row " << y << ", column " << x;
        }
        partly_visible += rows.first > 0 || rows.stop < c.height - 1 ? 1 : 0;
    });
    // A failed assertion leaves its case after cases was counted but before partly_visible is, so
    // the share means something only when all passed.
    if (!HasFailure()) {
        EXPECT_GT(partly_visible, cases / 4);
    }
}

// The masked writers, given a built mask, store exactly what the per-pixel reference stores
// through its bits. Bits outside the noted rows and columns are then cleared, which would let
// pixels through wherever a writer still read them: the picture must not change.
class Visible_Writers : public Reference_Writer_Test {};

TEST_F(Visible_Writers, store_what_the_reference_does_without_reading_outside_the_extents) {
    for_each_random_case(600, [&](Random_Case& random) {
        const Case c = random_case(random);
        const Image_Writer& writer = buffer_writer_of_case(random.seed(), true);
        // Seeds leaving 4 to 7 when divided by 8 get the altered mask: 13 leaves 5 and does, 10
        // leaves 2 and does not.
        const bool tampered = random.seed() % 8 >= 4;
        const bool rgb32 = writer.traits.rgb32;
        const Test_Image image = random_image(random, c.width, c.height, rgb32 ? 4 : 1,
                                              {.margin = 6, .padding = 3, .zeros = 30});

        state_of(*renderer_).mask_cache = Mask_Cache::create();
        // The cache finds a mask by region id and size, so the window, the rendition's region and
        // the request below must agree for the writer to meet this very mask.
        state_of(*renderer_).window_width = c.width;
        state_of(*renderer_).window_height = c.height;
        VX_Rendition rendition;
        rendition.clip_region = c.region;
        const std::optional<Mask_View> view =
                state_of(*renderer_).mask_cache->find_or_build(c.region, c.width, c.height);
        ASSERT_TRUE(view);
        ASSERT_NE(view->open_columns, nullptr);
        // The reference takes its copy of the bits before any are altered, so it keeps describing
        // the mask as built.
        Reference_Mask mask(static_cast<std::size_t>(c.height),
                            std::vector<bool>(static_cast<std::size_t>(c.width)));
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x) {
                const Bit_Pointer bit = view->row_start(y).advanced(x);
                // The leftmost pixel is the highest bit of its byte: bit 3 is tested with 0x10.
                mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                        (*bit.byte & (0x80u >> bit.bit)) != 0;
            }
        if (tampered) {
            for (std::int32_t y = 0; y < c.height; ++y) {
                const bool inside = y >= view->open_rows.first && y < view->open_rows.stop;
                // Outside the noted rows open_columns is not consulted; the empty span gets the
                // whole row cleared.
                const Pixel_Span span = inside ? view->open_columns[y] : Pixel_Span{0, 0};
                for (std::int32_t b = 0; b < view->row_step; ++b)
                    if (span.first >= span.stop || (b + 1) * 8 <= span.first || b * 8 >= span.stop)
                        view->row_start(y).byte[b] = 0x00;
            }
        }

        const VX_Shared_Image buffer(new Guarded_Image(
                c.width, c.height, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 9));
        const auto& guarded = static_cast<const Guarded_Image&>(*buffer);
        // Taken before the writer runs, so that both writes start from the same pixels.
        Reference_Picture expected = guarded.contents();
        reference_buffered_write(expected, image.reference(), rgb32, writer.traits.hatched,
                                 image.start, state_of(*renderer_).magic_color_index,
                                 state_of(*renderer_).inverse_index, &mask);
        state_of(*renderer_).color_buffer = buffer;
        writer.write(*renderer_, image.call(&rendition, image.start));
        // Drops the renderer's hold on the image; buffer still keeps it alive for the checks that
        // follow.
        state_of(*renderer_).color_buffer.release();
        ASSERT_TRUE(guarded.canaries_intact()) << c.text;
        ASSERT_EQ(guarded.contents(), expected)
                << c.text << "; " << writer.name << ", " << image.text()
                << (tampered ? ", bits outside the extents cleared" : "");
    });
}

} // namespace
