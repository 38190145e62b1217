/*
 * Checks the renderer's inverse index table, which gives for each palette index the index of the
 * entry nearest to that entry's complement. The tests change palette colours or the palette
 * option, have the table built directly or by drawing an image, then read the result out of the
 * renderer's state. A plain search over the palette supplies the expected entries for random
 * palettes, and hand-placed colours pin down ties. The remaining tests cover when the table gets
 * built, and the identity table that stands in while no palette can be found.
 */
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/contract/vx_rendition.h"

#include "pixels/inverse_palette.h"
#include "tests/support/guarded_image.h"
#include "tests/support/image_writers.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/renderer_state.h"

namespace {

using Table = std::array<std::uint8_t, 256>;

class Inverse_Palette : public Pixel_Test {
protected:
    // Returns a copy, so a table kept from one build can be compared with a later one after the
    // renderer has overwritten its own.
    Table build() {
        renderer_->build_inverse_index();
        Table table;
        std::memcpy(table.data(), state_of(*renderer_).inverse_index, table.size());
        return table;
    }

    void set_all(VX_RGB32 colour) {
        for (VX_Palette_Entry& entry : palette_->entries)
            entry.color = colour;
    }

    // Start and end are the same inclusive corner, so the image is one pixel in a row of one byte.
    // Drawing it reaches the table through the image path instead of calling the build directly.
    void draw_index8_image() {
        const VX_Rendition rendition;
        const std::uint8_t pixel = 1;
        const VX_DCI_Point at{0, 0, 0.0f};
        Image_Filter_Renderer::draw_index8_forwarded(renderer_.get(), &rendition, &at, &at, 1,
                                                     &pixel);
    }
};

// Distances in 64 bits and a first-minimum scan: the rule, not the module's arithmetic.
std::uint8_t brute_force_nearest(const VX_Palette_Data& palette, VX_RGB32 colour) {
    // Negative means nothing has been measured yet, so entry 0 is always taken first.
    std::int64_t best = -1;
    std::uint8_t index = 0;
    for (std::int32_t k = 0; k < 256; ++k) {
        const VX_RGB32& e = palette.entries[k].color;
        // The byte channels promote to int before subtracting, so differences keep their sign: 10
        // - 245 gives -235, not a wrapped byte. Alpha takes no part.
        const std::int64_t d0 = e.red - colour.red, d1 = e.green - colour.green,
                           d2 = e.blue - colour.blue;
        const std::int64_t distance = d0 * d0 + d1 * d1 + d2 * d2;
        // Strictly less, so among equal distances the lowest index stays.
        if (best < 0 || distance < best) {
            best = distance;
            index = static_cast<std::uint8_t>(k);
        }
    }
    return index;
}

TEST_F(Inverse_Palette, matches_the_complement_of_every_index_on_random_palettes) {
    for_each_random_case(8, [&](Random_Case& c) {
        // Every other palette has few distinct levels, so that ties between entries are common.
        const bool few_levels = c.seed() % 2 == 0;
        // The few levels are 0, 85, 170 and 255, a set closed under 255 - x, so the exact
        // complement is often present, and often more than once.
        const auto level = [&] {
            return static_cast<std::uint8_t>(few_levels ? c.pick(0, 3) * 85 : c.pick(0, 255));
        };
        for (VX_Palette_Entry& entry : palette_->entries)
            entry.color = {level(), level(), level(), c.byte()};
        const Table table = build();
        for (std::int32_t k = 0; k < 256; ++k) {
            VX_RGB32 complement = palette_->entries[k].color;
            complement = {static_cast<std::uint8_t>(255 - complement.red),
                          static_cast<std::uint8_t>(255 - complement.green),
                          static_cast<std::uint8_t>(255 - complement.blue), 0};
            ASSERT_EQ(table[static_cast<std::size_t>(k)],
                      brute_force_nearest(*palette_, complement))
                    << "index " << k;
        }
        EXPECT_TRUE(state_of(*renderer_).inverse_ready);
    });
}

TEST_F(Inverse_Palette, swaps_black_and_white_and_takes_the_lowest_of_tied_entries) {
    // The filler is (100, 100, 60 to 109), far from the three complements looked up below, so it
    // cannot win any of them.
    for (std::int32_t k = 0; k < 256; ++k)
        palette_->entries[k].color = {100, 100, static_cast<std::uint8_t>(k % 50 + 60), 255};
    palette_->entries[0].color = {0, 0, 0, 255};
    palette_->entries[255].color = {255, 255, 255, 7};
    // Entries 3 and 9 both hold the exact complement of entry 40.
    palette_->entries[40].color = {10, 20, 30, 255};
    palette_->entries[3].color = {245, 235, 225, 0};
    palette_->entries[9].color = {245, 235, 225, 255};
    const Table table = build();
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[255], 0);
    EXPECT_EQ(table[40], 3);
}

TEST_F(Inverse_Palette, ignores_alpha_and_rebuilds_from_the_colours_of_the_moment) {
    const Table first = build();
    EXPECT_EQ(build(), first) << "a second build from an unchanged palette";
    // XOR with a nonzero mask changes every alpha byte, for example 255 to 165, whatever it held
    // before.
    for (VX_Palette_Entry& entry : palette_->entries)
        entry.color.alpha = static_cast<std::uint8_t>(entry.color.alpha ^ 0x5A);
    EXPECT_EQ(build(), first) << "only alpha bytes changed";

    // Every distance ties here, so the lowest index wins throughout and the table is all zeros.
    set_all({17, 34, 51, 255});
    EXPECT_EQ(build(), Table{}) << "256 equal colours all map to entry 0";
}

// Every handler, plain and hatched, forwarding and storing, on a renderer that has drawn nothing
// yet: an indexed image builds the table before the draw mode is looked at, a 32-bit one leaves
// it unbuilt.
TEST_F(Inverse_Palette, is_built_by_the_first_indexed_image_through_any_handler_in_any_mode) {
    for (const Image_Handler& handler : image_handlers) {
        for (const std::int32_t draw_mode : {VX_Rendition::plain_draw_mode, 3}) {
            SCOPED_TRACE(std::string(handler.name) + ", draw mode " + std::to_string(draw_mode));
            // A new renderer for each combination, because a table built by an earlier handler
            // would leave inverse_ready set and hide a handler that builds nothing.
            Image_Filter_Renderer fresh(&downstream_);
            if (!handler.forwarded)
                state_of(fresh).color_buffer = new Guarded_Image(
                        4, 4, handler.rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 3);
            VX_Rendition rendition;
            rendition.draw_mode = draw_mode;
            // One opaque pixel of either kind: alpha 255, and an index other than the magic one.
            const std::uint8_t pixel[4] = {1, 1, 1, 255};
            const VX_DCI_Point at{0, 0, 0.0f};
            // The row is 4 bytes in both formats: one whole 32-bit pixel, or one index followed by
            // padding.
            handler.draw(fresh, {&rendition, at, at, 4, pixel, at});
            EXPECT_EQ(state_of(fresh).inverse_ready, !handler.rgb32);
        }
    }
}

TEST_F(Inverse_Palette, maps_every_index_to_itself_until_a_palette_appears) {
    struct Case {
        const char* what;
        bool palette_object;
    };
    const Case cases[] = {{"a value that holds no palette", false},
                          {"a value that holds another object", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VX_Shared_Image not_a_palette(1, 1, VX_Image_Format_Index8, 0, nullptr, false);
        set_palette_option(c.palette_object ? not_a_palette.get() : nullptr);
        // The draw must leave the table unready even though it filled in the identity, or the
        // later draw with a real palette would not build it.
        draw_index8_image();
        EXPECT_FALSE(state_of(*renderer_).inverse_ready);
        for (std::int32_t k = 0; k < 256; ++k)
            ASSERT_EQ(state_of(*renderer_).inverse_index[k], k);
    }
    // The same renderer is used again, so this shows that the earlier failed lookups do not stick.
    set_palette_option(palette_.get());
    draw_index8_image();
    EXPECT_TRUE(state_of(*renderer_).inverse_ready);
    // White is the complement of black, the colour that entry 0 is taken to have here.
    EXPECT_EQ(state_of(*renderer_).inverse_index[0],
              brute_force_nearest(*palette_, {255, 255, 255, 0}));
}

class Owner_Without_Palette : public Host_Test {};

TEST_F(Owner_Without_Palette, builds_the_identity_and_stays_unready) {
    VX_Owner owner;
    VX_Renderer_Options options;
    Recording_Renderer downstream(&owner, options);
    Image_Filter_Renderer renderer(&downstream);
    // Called directly, with no image drawn, so the identity has to come from the build itself when
    // neither the owner nor the options were given a palette.
    renderer.build_inverse_index();
    EXPECT_FALSE(state_of(renderer).inverse_ready);
    for (std::int32_t k = 0; k < 256; ++k)
        ASSERT_EQ(state_of(renderer).inverse_index[k], k);
}

} // namespace
