/*
 * Checks a cached clip mask through its life: sized for a window, rebuilt from a clip region, and
 * filled byte by byte. A set bit blocks its pixel and a cleared one lets it through, so an
 * untouched mask is all ones, row padding included. resize supplies the image and a contour of the
 * window; rebuild then cuts the clip region down to that window, keeps the result as the entry's
 * region and clears the bits its triangles cover. The key comes from the clip region as passed in,
 * so it can be set even where no region is left after the cut.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"

#include "host/standin/standin.h"
#include "masks/mask_cache_entry.h"
#include "masks/triangle_fill.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_support.h"

namespace {

using Mask_Entry = Host_Test;

TEST_F(Mask_Entry, resize_sizes_an_empty_entry_to_the_window) {
    Mask_Cache_Entry entry;
    EXPECT_FALSE(entry.image);
    EXPECT_FALSE(entry.window_contour);
    entry.resize(640, 480);
    ASSERT_TRUE(entry.image);
    EXPECT_EQ(entry.image->width, 640);
    EXPECT_EQ(entry.image->height, 480);
    EXPECT_EQ(entry.image->format, VX_Image_Format_Mask_1bit);
    EXPECT_FALSE(entry.region);
    EXPECT_EQ(entry.key, 0);
    ASSERT_TRUE(entry.window_contour);
    ASSERT_EQ(entry.window_contour->contour_count(), 1);
    ASSERT_EQ(entry.window_contour->point_count(0), 4);
    // The contour runs along the window's outer edges, 640 and 480, not through the last pixels,
    // 639 and 479. The fill leaves out the right column and bottom row of a shape, so a contour
    // ending at 639 would lose the last column.
    const VX_Point expected[4] = {{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry.window_contour->contour(0)[i].x, expected[i].x) << i;
        EXPECT_EQ(entry.window_contour->contour(0)[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(entry.row_start(0).byte, entry.image->rows[0]);
    // Rows run downwards in memory: row 0 has the highest address, and row 479 lies 479 strides
    // below it.
    EXPECT_EQ(entry.row_start(479).byte, entry.image->rows[0] - 479 * entry.image->row_bytes);
    EXPECT_EQ(entry.row_start(479).bit, 0);
}

TEST_F(Mask_Entry, resize_keeps_a_built_mask_at_its_size_and_drops_it_at_another) {
    Mask_Cache_Entry entry;
    entry.resize(20, 10);
    const VX_Contour_Set clip = rectangle_region(2, 2, 9, 6);
    entry.rebuild(clip);
    const VX_Image_Data* image = entry.image.get();
    const VX_Contour_Set_Data* region = entry.region.get();
    const VX_Contour_Set_Data* window = entry.window_contour.get();
    const Bit_Grid bits = read_mask(*entry.image);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(entry.key, clip->id);

    // Asking for the size it already has must not cost the entry its mask: the same objects, key
    // and bits have to survive.
    entry.resize(20, 10);
    EXPECT_EQ(entry.image.get(), image);
    EXPECT_EQ(entry.region.get(), region);
    EXPECT_EQ(entry.window_contour.get(), window);
    EXPECT_EQ(entry.key, clip->id);
    EXPECT_EQ(read_mask(*entry.image), bits);

    // 21 columns still fit the one 64-bit word that held 20, so the entry has to compare widths;
    // comparing bytes per row would wrongly keep the old mask.
    entry.resize(21, 10);
    EXPECT_NE(entry.image.get(), nullptr);
    EXPECT_EQ(entry.image->width, 21);
    EXPECT_FALSE(entry.region);
    EXPECT_EQ(entry.key, 0);
    EXPECT_EQ(entry.window_contour->contour(0)[1].x, 21.0f);
}

TEST_F(Mask_Entry, rebuild_keys_the_mask_by_the_clip_region_not_its_restricted_copy) {
    Mask_Cache_Entry entry;
    entry.resize(12, 8);
    const VX_Contour_Set clip = rectangle_region(-5, 2, 8, 40);
    entry.rebuild(clip);
    ASSERT_TRUE(entry.region);
    // The region kept is a separate object with an id of its own. A lookup has only the caller's
    // region to go by, so a key taken from the restricted copy would not match it.
    EXPECT_NE(entry.region.get(), clip.get());
    EXPECT_NE(entry.region->id, clip->id);
    EXPECT_EQ(entry.key, clip->id);
    EXPECT_EQ(entry.region->reference_count, 1);
    // Cut to the 12 x 8 window, the clip spans x 0 to 8 and y 2 to 8, which clears columns 0 to 7
    // of rows 2 to 7.
    EXPECT_TRUE(expect_mask(*entry.image,
                            {"############", "############", "........####", "........####",
                             "........####", "........####", "........####", "........####"}));
    EXPECT_TRUE(padding_is(*entry.image, true));
}

// The window's last column and row are the window's too: a region reaching past every edge
// lets every pixel through, at widths around the mask's 64-bit words and the 16.16 walk's
// limit of 32767 columns and beyond, and at one pixel.
TEST_F(Mask_Entry, a_region_covering_the_window_lets_every_pixel_through) {
    const VX_Int_XY sizes[] = {{1, 1},     {64, 30},   {65, 30},   {200, 30},  {32767, 3},
                               {32768, 3}, {32769, 3}, {40000, 3}, {70000, 3}, {9, 40000}};
    for (const VX_Int_XY size : sizes) {
        const std::int32_t w = size.x, h = size.y;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Mask_Cache_Entry entry;
        entry.resize(w, h);
        entry.rebuild(rectangle_region(-10, -10, w + 10.0f, h + 10.0f));
        const Bit_Grid bits = read_mask(*entry.image);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                ASSERT_EQ(bits.at(x, y), 0) << x << "," << y;
        EXPECT_TRUE(padding_is(*entry.image, true));
    }
}

TEST_F(Mask_Entry, a_region_wholly_outside_the_window_leaves_every_bit_set) {
    const VX_Contour_Set outside[] = {
            rectangle_region(30, 0, 50, 9),
            rectangle_region(-9, -9, -1, -1),
            // Hugs the window's corner from outside: clipping leaves only border points.
            contour_set({{{-5, -5, 0},
                          {25, -5, 0},
                          {25, -1, 0},
                          {-1, -1, 0},
                          {-1, 15, 0},
                          {-5, 15, 0}}}),
    };
    for (const VX_Contour_Set& clip : outside) {
        Mask_Cache_Entry entry;
        entry.resize(20, 10);
        entry.rebuild(clip);
        // A clip that leaves nothing inside the window still gets its key, although there is no
        // region to keep.
        EXPECT_EQ(entry.key, clip->id);
        EXPECT_FALSE(entry.region);
        EXPECT_EQ(read_mask(*entry.image), Bit_Grid(20, 10, true));
        EXPECT_TRUE(padding_is(*entry.image, true));
    }
    Mask_Cache_Entry entry;
    entry.resize(20, 10);
    // Lets some pixels through first, so that the empty region after it has cleared bits to set
    // again and a key to reset to 0.
    entry.rebuild(rectangle_region(0, 0, 19, 9));
    entry.rebuild(VX_Contour_Set());
    EXPECT_EQ(entry.key, 0);
    EXPECT_FALSE(entry.region);
    EXPECT_EQ(read_mask(*entry.image), Bit_Grid(20, 10, true));
}

TEST_F(Mask_Entry, a_polygon_with_a_hole_shows_through_everywhere_but_the_hole) {
    Mask_Cache_Entry entry;
    entry.resize(12, 10);
    // The outer contour clears columns 1 to 8 of rows 1 to 7. The inner one, wound the other way,
    // keeps columns 3 to 5 of rows 3 to 5 set.
    entry.rebuild(contour_set({{{1, 1, 0}, {9, 1, 0}, {9, 8, 0}, {1, 8, 0}},
                               {{3, 3, 0}, {3, 6, 0}, {6, 6, 0}, {6, 3, 0}}}));
    EXPECT_TRUE(expect_mask(*entry.image,
                            {"############", "#........###", "#........###", "#..###...###",
                             "#..###...###", "#..###...###", "#........###", "#........###",
                             "############", "############"}));
}

TEST_F(Mask_Entry, the_mask_is_the_fill_of_the_restricted_regions_triangles) {
    // A concave, self-crossing region that leaves the window: the mask must be exactly the
    // reference fill of the triangles the host makes of the restricted region.
    Mask_Cache_Entry entry;
    entry.resize(70, 50);
    entry.rebuild(contour_set({{{-10, 5, 0}, {60, -8, 0}, {20, 30, 0}, {75, 45, 0}, {5, 48.5f, 0}},
                               {{30, 10, 0}, {40, 10, 0}, {35, 40, 0}}}));
    ASSERT_TRUE(entry.region);
    struct Reference {
        Bit_Grid grid{70, 50, true};
    } reference;
    // Starts from the region the entry has already restricted, so both sides fill the same
    // triangles and a difference can only come from the fill. The callback captures nothing; the
    // grid reaches it through the user pointer.
    entry.region->triangulate(
            [](const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
                reference_fill_triangle(static_cast<Reference*>(user)->grid, *a, *b, *c, false);
            },
            &reference);
    EXPECT_EQ(read_mask(*entry.image), reference.grid) << picture(read_mask(*entry.image));
}

TEST_F(Mask_Entry, fill_all_stores_every_byte_of_every_row) {
    Mask_Cache_Entry entry;
    entry.fill_all(0xFF); // no image yet: nothing to do
    entry.resize(70, 3);
    // A mixed pattern, so the padding is neither all ones nor all zeros before the last fill, and
    // the padding check below passes only if that fill reaches it.
    entry.fill_all(0x5A);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t i = 0; i < entry.image->row_bytes; ++i)
            EXPECT_EQ(entry.image->rows[y][i], 0x5A) << y << " " << i;
    entry.fill_all(mask_suppressed_byte);
    EXPECT_TRUE(padding_is(*entry.image, true));
}

// Rows reached only through a shuffled rows table, each with canaries on both sides.
class Scrambled_Rows : public VX_Image_Data {
public:
    // Each row has 8 canary bytes on either side, and row y goes to slot (y * 5) % h. For h = 7
    // the slots are 0, 5, 3, 1, 6, 4, 2, each used once; a height divisible by 5 would make rows
    // share slots.
    Scrambled_Rows(std::int32_t w, std::int32_t h) : table_(static_cast<std::size_t>(h)) {
        width = w;
        height = h;
        format = VX_Image_Format_Mask_1bit;
        row_bytes = (w + 63) / 64 * 8;
        bytes.assign(static_cast<std::size_t>(h * (row_bytes + 16)), 0xC3);
        for (std::int32_t y = 0; y < h; ++y)
            table_[static_cast<std::size_t>(y)] =
                    bytes.data() + ((y * 5) % h) * (row_bytes + 16) + 8;
        // The table points into bytes, which therefore must not be resized after this.
        rows = table_.data();
    }
    Scrambled_Rows* clone() const override { return nullptr; }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t*> table_;
};

TEST_F(Mask_Entry, fill_all_reaches_rows_that_do_not_lie_back_to_back) {
    Mask_Cache_Entry entry;
    entry.resize(70, 7);
    auto* image = new Scrambled_Rows(70, 7);
    entry.image = image;
    entry.fill_all(0x00);
    std::size_t cleared = 0;
    // Counts over the whole buffer, canaries included: 70 columns take 16 bytes a row, so 7 rows
    // make 112. A missed row lowers the count and a stray write raises it.
    for (const std::uint8_t byte : image->bytes)
        cleared += byte == 0x00;
    EXPECT_EQ(cleared, 7u * 16u);
    for (std::int32_t y = 0; y < 7; ++y) {
        EXPECT_EQ(image->rows[y][-1], 0xC3);
        EXPECT_EQ(image->rows[y][16], 0xC3);
    }
}

TEST_F(Mask_Entry, is_not_sized_when_the_host_cannot_allocate_the_mask) {
    Mask_Cache_Entry entry;
    vx_standin::fail_allocation_after(0);
    entry.resize(20, 10);
    EXPECT_FALSE(entry.image);
    EXPECT_FALSE(entry.is_sized());
    entry.resize(-4, 10);
    EXPECT_FALSE(entry.is_sized());
    entry.rebuild(rectangle_region(0, 0, 5, 5)); // builds into nothing, writes nothing
    // The failure was used up by the first resize, and the entry is not stuck after it: the size
    // that failed before now works.
    entry.resize(20, 10);
    EXPECT_TRUE(entry.is_sized());
}

// Nothing in proportion to the window is allocated before the mask image: when the host cannot
// allocate the image (its object, or its pixels, the first two allocations of a resize), the
// entry has cost next to nothing, so that a window whose mask cannot exist costs next to
// nothing per image. 64 x 2^20 takes 8 bytes a row.
TEST_F(Mask_Entry, allocates_nothing_window_sized_without_the_mask_image) {
    for (const std::int64_t failing : {0, 1}) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        Mask_Cache_Entry entry;
        const std::int64_t before = vx_standin::allocated_bytes();
        vx_standin::fail_allocation_after(failing);
        // The pixels would take 8 MiB. Even one bit per row would come to 131072 bytes, far over
        // the 4096 allowed below, so any bookkeeping done per row before the image shows up.
        entry.resize(64, 1 << 20);
        // If the pixels are what failed, the image object may remain with null rows; the entry
        // must not count as sized in that case either.
        ASSERT_TRUE(!entry.image || entry.image->rows == nullptr);
        EXPECT_FALSE(entry.is_sized());
        EXPECT_LT(vx_standin::allocated_bytes() - before, 4096);
    }
}

} // namespace
