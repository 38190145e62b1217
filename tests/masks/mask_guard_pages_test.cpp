// The triangle fill and the mask build on masks of every width up to past a 64-bit word whose
// block of rows meets an inaccessible page at either end, with triangles reaching every edge:
// a byte stored past the mask faults, and the bits stored must be the reference's.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/contract/vx_image.h"

#include "masks/mask_cache_entry.h"
#include "masks/triangle_fill.h"
#include "tests/support/contour_sets.h"
#include "tests/support/guard_pages.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_support.h"

namespace {

using Guarded_Mask_Fill = Host_Test;

const char* name(Guard guard) {
    return guard == Guard::after ? "guard after" : "guard before";
}

// Both fill values are run because clearing bits and setting bits must each stay inside the mask,
// with the guard tried at both ends of the rows.
TEST_F(Guarded_Mask_Fill, triangles_reaching_every_edge_fill_only_the_mask) {
    for (const Guard guard : {Guard::after, Guard::before}) {
        for (std::int32_t w = 1; w <= 72; ++w) {
            for (const std::int32_t h : {1, 2, 5}) {
                for (const std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
                    SCOPED_TRACE(std::string(name(guard)) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", value " + std::to_string(value));
                    // The raw pointer is kept beside the shared image because canaries_intact
                    // belongs to Guarded_Mask; it is used while mask is still in scope.
                    auto* guarded = new Guarded_Mask(w, h, guard);
                    const VX_Shared_Image mask(guarded);
                    // Whole rows take the complement of the value, padding included, so a stray
                    // store into the padding shows: for value 0x00 the bytes start as 0xFF and
                    // padding_is later expects ones.
                    for (std::int32_t y = 0; y < h; ++y)
                        std::memset(mask->rows[y], ~value,
                                    static_cast<std::size_t>(mask->row_bytes));
                    Bit_Grid expected(w, h, value == 0x00);
                    const float r = static_cast<float>(w), b = static_cast<float>(h);
                    // The whole mask, up to its right and bottom edges, as a strip, then a fan
                    // from the centre to every corner.
                    const VX_Point strip[4] = {{0, 0, 0}, {r, 0, 0}, {0, b, 0}, {r, b, 0}};
                    fill_triangle_strip(mask, value, 4, strip);
                    reference_fill_triangle(expected, strip[0], strip[1], strip[2], value != 0);
                    reference_fill_triangle(expected, strip[1], strip[2], strip[3], value != 0);
                    const VX_Point centre{r / 2, b / 2, 0};
                    // The strip zigzags, so its last two points change places here to walk round
                    // the mask; strip[0] comes again at the end to close the fan at k = 3.
                    const VX_Point corners[5] = {strip[0], strip[1], strip[3], strip[2], strip[0]};
                    for (std::int32_t k = 0; k < 4; ++k) {
                        const VX_Point triangle[3] = {centre, corners[k], corners[k + 1]};
                        fill_triangle_strip(mask, value, 3, triangle);
                        reference_fill_triangle(expected, triangle[0], triangle[1], triangle[2],
                                                value != 0);
                    }
                    EXPECT_EQ(read_mask(*mask), expected);
                    EXPECT_TRUE(padding_is(*mask, value == 0x00));
                    EXPECT_TRUE(guarded->canaries_intact());
                    // The EXPECT checks do not stop the test, so the first failing size ends it
                    // here.
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

TEST_F(Guarded_Mask_Fill, a_mask_built_into_guarded_rows_is_the_mask_built_anywhere) {
    for (const Guard guard : {Guard::after, Guard::before}) {
        for (std::int32_t w = 1; w <= 72; ++w) {
            // Heights cycle through 1 to 4 without another loop: w = 3 gives 4 and w = 4 gives 1.
            const std::int32_t h = 1 + w % 4;
            SCOPED_TRACE(std::string(name(guard)) + ", " + std::to_string(w) + " x " +
                         std::to_string(h));
            const float r = static_cast<float>(w), b = static_cast<float>(h);
            // The first region overhangs the mask by 5 on each side, the second leaves out the
            // first and last columns, and the third is a diamond with its corners 3 outside. At w
            // = 1 the second runs from 1 to 0 and at w = 2 from 1 to 1, so it encloses no column.
            for (const VX_Contour_Set& region :
                 {rectangle_region(-5, -5, r + 5, b + 5), rectangle_region(1, 0, r - 1, b),
                  contour_set({{{-3, b / 2, 0},
                                {r / 2, -3, 0},
                                {r + 3, b / 2, 0},
                                {r / 2, b + 3, 0}}})}) {
                Mask_Cache_Entry plain, guarded;
                plain.resize(w, h);
                guarded.resize(w, h);
                auto* pages = new Guarded_Mask(w, h, guard);
                // Goes in after resize and before rebuild, at the same size, so that the build
                // stores into the guarded rows while plain keeps its own image.
                guarded.image = pages;
                plain.rebuild(region);
                guarded.rebuild(region);
                EXPECT_EQ(read_mask(*guarded.image), read_mask(*plain.image));
                EXPECT_TRUE(pages->canaries_intact());
            }
            if (HasFailure())
                return;
        }
    }
}

} // namespace
