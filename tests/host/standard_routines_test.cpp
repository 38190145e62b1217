/*
 * Calls the VL_Standard_Draw routines directly and compares what reaches a recording receiver with
 * action numbers, device coordinates and pixels worked out by hand. Images end at action 97 as
 * 32-bit pixels or at 101 as palette indices. In mapped colour, 32-bit pixels are matched to the
 * owner's palette and go on to 101 in runs that skip transparent pixels, while textured triangles
 * become one-row runs for 97. A test sets the options before its first use of receiver(), and
 * clears the recorded calls wherever it draws several cases with the same recorder.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "host/contract/vl_standard.h"
#include "host/contract/vx_option.h"

#include "host/standin/owner_options.h"
#include "host/standin/palette_match.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/scattered_image.h"

namespace {

using Call = Recorded_Call;

// Alpha defaults to 255, so a colour given by three channels is opaque. Tests that want a pixel
// skipped pass 0 as the fourth.
VX_RGB32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r, g, b, a};
}

// Pixel bytes of a w x h image whose every byte tells its position: byte i of row k is
// 16 k + i + 1, so a misplaced row or column shows.
std::vector<std::uint8_t> numbered_bytes(std::int32_t row_length, std::int32_t h) {
    std::vector<std::uint8_t> bytes;
    // With rows of 12 bytes, row 0 holds 1 to 12 and row 1 holds 17 to 28. The values stay
    // distinct for up to 16 rows of at most 16 bytes; a longer row would run into the numbers of
    // the row after it.
    for (std::int32_t k = 0; k < h; ++k)
        for (std::int32_t i = 0; i < row_length; ++i)
            bytes.push_back(static_cast<std::uint8_t>(16 * k + i + 1));
    return bytes;
}

class Standard_Routines : public Host_Test {
protected:
    // True colour is the starting point. A test of palette output has to switch to mapped colour
    // before it first calls receiver(), because the recorder is constructed from the options at
    // that moment.
    Standard_Routines() { options.set_color_system(VX_True_Color); }

    // The receiver is made on demand so that a test can set the colour system first.
    Recording_Renderer& receiver() {
        // Later calls return the same recorder, so its calls pile up over a whole test until they
        // are cleared.
        if (receiver_ == nullptr)
            receiver_ = new Recording_Renderer(&owner, options);
        return *receiver_;
    }
    // The body runs before the members are destroyed, so the owner whose address the recorder was
    // given is still alive here. A test that never asked for a receiver deletes a null pointer,
    // which does nothing.
    ~Standard_Routines() override { delete receiver_; }

    VX_Owner owner;
    VX_Renderer_Options options;
    VX_Rendition rendition;

private:
    Recording_Renderer* receiver_ = nullptr;
};

TEST_F(Standard_Routines, images_go_to_the_action_of_their_format_placed_at_their_top_left) {
    enum class Route { two_d, dc, two_di, dci };
    struct Case {
        Route route;
        VX_Image_Format format;
        float x, y; // as given; 2D and DC round to the nearest pixel, ties to even
        // The expected top left pixel. For the two integer routes it is also the input and x, y go
        // unused; for the float routes it is the rounded point, so 2.5 and 3.5 give 2 and 4, and
        // -1.5 gives -2.
        std::int32_t device_x, device_y;
    };
    // clang-format off
    const Case cases[] = {
        {Route::two_d,  VX_Image_Format_RGB32,  5.4f,  9.6f,  5, 10},
        {Route::two_d,  VX_Image_Format_Index8, 2.5f,  3.5f,  2,  4},
        {Route::dc,     VX_Image_Format_RGB32, -1.5f, -0.4f, -2,  0},
        {Route::dc,     VX_Image_Format_Index8, 7.0f,  1.0f,  7,  1},
        {Route::two_di, VX_Image_Format_RGB32,  0.0f,  0.0f, -3,  8},
        {Route::two_di, VX_Image_Format_Index8, 0.0f,  0.0f, 40,  2},
        {Route::dci,    VX_Image_Format_RGB32,  0.0f,  0.0f,  6,  6},
        {Route::dci,    VX_Image_Format_Index8, 0.0f,  0.0f,  0,  1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The route counts tens and the format is added to it, so that a failure message tells
        // which row of the table it came from.
        SCOPED_TRACE(static_cast<int>(c.route) * 10 + static_cast<int>(c.format));
        const std::int32_t bytes_per_pixel = c.format == VX_Image_Format_RGB32 ? 4 : 1;
        const std::vector<std::uint8_t> bytes = numbered_bytes(3 * bytes_per_pixel, 2);
        const VX_Shared_Image image(3, 2, c.format, 0, bytes.data(), false);
        ASSERT_TRUE(image);
        // The recorder is shared by the cases; without this the check for exactly one call would
        // fail from the second case on.
        receiver().calls.clear();
        const VX_Point point{c.x, c.y, 0.0f};
        const VX_DCI_Point device{c.device_x, c.device_y, 0.0f};
        switch (c.route) {
        case Route::two_d:
            VL_Standard_Draw_2D_Image(&receiver(), &rendition, &point, &image);
            break;
        case Route::dc:
            VL_Standard_Draw_DC_Image(&receiver(), &rendition, &point, &image);
            break;
        case Route::two_di:
            VL_Standard_Draw_2DI_Image(&receiver(), &rendition, &device, &image);
            break;
        case Route::dci:
            VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &device, &image);
            break;
        }
        ASSERT_EQ(receiver().calls.size(), 1u);
        const Call& call = receiver().calls[0];
        EXPECT_EQ(call.action, c.format == VX_Image_Format_RGB32 ? 97 : 101);
        EXPECT_EQ(call.start.x, c.device_x);
        EXPECT_EQ(call.start.y, c.device_y);
        // Both corners are inclusive and y falls from one image row to the next. The 3 x 2 image
        // placed at (5, 10) therefore ends at (7, 9), not at (8, 12).
        EXPECT_EQ(call.end.x, c.device_x + 2);
        EXPECT_EQ(call.end.y, c.device_y - 1);
        EXPECT_EQ(call.row_bytes, image->row_bytes);
        // Equal addresses show that rows lying evenly in memory are handed over in place, in a
        // single call and with the image's own stride, and not through a copy.
        EXPECT_EQ(call.pixels_address, image->rows[0]);
        EXPECT_EQ(call.pixels, bytes);
    }
}

// One start address and one stride can describe an image only if its rows are evenly spaced. Where
// they are not, the routine has to fall back to a call for every row, which is what the three
// calls expected here stand for.
TEST_F(Standard_Routines, scattered_rows_go_one_call_a_row) {
    for (const VX_Image_Format format : {VX_Image_Format_RGB32, VX_Image_Format_Index8}) {
        SCOPED_TRACE(format);
        const std::int32_t bytes_per_pixel = format == VX_Image_Format_RGB32 ? 4 : 1;
        const std::vector<std::uint8_t> bytes = numbered_bytes(2 * bytes_per_pixel, 3);
        const VX_Shared_Image image(new Scattered_Image(2, 3, format, bytes.data()));
        receiver().calls.clear();
        const VX_DCI_Point at{10, 20, 0.0f};
        VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &at, &image);
        ASSERT_EQ(receiver().calls.size(), 3u);
        for (std::int32_t k = 0; k < 3; ++k) {
            const Call& call = receiver().calls[static_cast<std::size_t>(k)];
            EXPECT_EQ(call.start.x, 10);
            EXPECT_EQ(call.end.x, 11);
            // Row 0 lies at y = 20, row 1 at 19 and row 2 at 18. Start and end share that y, since
            // a call now carries a single row.
            EXPECT_EQ(call.start.y, 20 - k);
            EXPECT_EQ(call.end.y, 20 - k);
            // Byte offset of row k in the tightly packed source: row 2 begins at byte 16 for RGB32
            // and at byte 4 for Index8.
            const auto first = bytes.begin() + k * 2 * bytes_per_pixel;
            EXPECT_EQ(call.pixels, std::vector<std::uint8_t>(first, first + 2 * bytes_per_pixel));
        }
    }
}

// The calls go wrong in one respect at a time, either in the image, the position or a null
// pointer, with the other arguments usable. That way one check in the routines cannot stand in for
// another that is absent.
TEST_F(Standard_Routines, images_that_cannot_be_placed_draw_nothing) {
    const VX_Shared_Image mask(8, 2, VX_Image_Format_Mask_1bit, 0, nullptr, false);
    const VX_Shared_Image empty(0, 4, VX_Image_Format_RGB32, 0, nullptr, false);
    const VX_Shared_Image good(2, 2, VX_Image_Format_RGB32, 0, nullptr, false);
    const VX_Shared_Image none;
    const VX_Point nan_point{std::nanf(""), 0.0f, 0.0f};
    // Finite, but above 2147483647, the largest 32-bit coordinate. Converting such a float to an
    // integer has no defined result, so the range must be tested before the conversion.
    const VX_Point far_point{3.0e9f, 0.0f, 0.0f};
    // The point itself is representable; it is the right edge of the two pixel wide image, one
    // further on, that would overflow.
    const VX_DCI_Point overflowing{std::numeric_limits<std::int32_t>::max(), 0, 0.0f};
    const VX_DCI_Point origin{0, 0, 0.0f};
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &origin, &mask);
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &origin, &empty);
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &origin, &none);
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &origin, nullptr);
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, nullptr, &good);
    // Nothing can be recorded without a receiver, so this call is a test of returning without
    // touching the null pointer.
    VL_Standard_Draw_DCI_Image(nullptr, &rendition, &origin, &good);
    VL_Standard_Draw_DCI_Image(&receiver(), &rendition, &overflowing, &good);
    VL_Standard_Draw_2D_Image(&receiver(), &rendition, &nan_point, &good);
    VL_Standard_Draw_DC_Image(&receiver(), &rendition, &far_point, &good);
    // Nothing clears the record in between, so this one check covers the calls above that were
    // given a receiver.
    EXPECT_TRUE(receiver().calls.empty());
}

TEST_F(Standard_Routines, dc_images_round_their_corners_and_pass_the_rest_on) {
    const std::vector<VX_RGB32> rgb(6, rgba(1, 2, 3));
    const std::uint8_t index[6] = {1, 2, 3, 4, 5, 6};
    const VX_Point start{1.5f, 7.5f, 0.25f}; // ties to even: 2, 8
    // Rounds to (3, 7). With the start at (2, 8) the corners enclose two columns and two rows, a
    // smaller area than the three-pixel rows of the source.
    const VX_Point end{3.4f, 6.6f, 0.25f};
    const VX_Packing packing = 0x03020100;
    // Stride, pixel address, channel count and packing are not interpreted on the way: the checks
    // below expect the same values to arrive at action 97.
    VL_Standard_Draw_DC_RGB32_Image(&receiver(), &rendition, &start, &end, 12, rgb.data(), 3,
                                    &packing);
    VL_Standard_Draw_DC_Index8_Image(&receiver(), &rendition, &start, &end, 3, index);
    // An infinite corner has no nearest pixel, so this third call must add nothing, and the count
    // below stays at two.
    const VX_Point bad{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    VL_Standard_Draw_DC_Index8_Image(&receiver(), &rendition, &start, &bad, 3, index);
    ASSERT_EQ(receiver().calls.size(), 2u);
    for (const Call& call : receiver().calls) {
        EXPECT_EQ(call.start.x, 2);
        EXPECT_EQ(call.start.y, 8);
        EXPECT_EQ(call.end.x, 3);
        EXPECT_EQ(call.end.y, 7);
        // Only x and y are rounded; the fractional depth has to arrive as it was given.
        EXPECT_FLOAT_EQ(call.start.z, 0.25f);
    }
    EXPECT_EQ(receiver().calls[0].action, 97);
    EXPECT_EQ(receiver().calls[0].row_bytes, 12);
    EXPECT_EQ(receiver().calls[0].pixels_address, rgb.data());
    EXPECT_EQ(receiver().calls[0].channel_count, 3);
    EXPECT_EQ(receiver().calls[0].packing, packing);
    EXPECT_EQ(receiver().calls[1].action, 101);
    EXPECT_EQ(receiver().calls[1].row_bytes, 3);
    // Rows start 3 bytes apart but are 2 pixels wide, so the record holds bytes 1, 2 and 4, 5 and
    // leaves out the third of each row.
    EXPECT_EQ(receiver().calls[1].pixels, (std::vector<std::uint8_t>{1, 2, 4, 5}));
}

// A palette whose index i has colour (i, 255 - i, i / 2): every index is its own nearest.
VX_Palette_Data ramp_palette() {
    VX_Palette_Data palette;
    // Entry 200, for example, is (200, 55, 100). Since red equals the index, a test can read the
    // index it expects from the red channel of any pixel that has a colour of the ramp.
    for (std::int32_t i = 0; i < 256; ++i)
        palette.entries[i].color =
                rgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>(i / 2), 0);
    return palette;
}

TEST_F(Standard_Routines, mapped_rgb32_goes_out_as_nearest_indices_in_opaque_runs) {
    options.set_color_system(VX_Mapped_Color);
    const VX_Palette_Data palette = ramp_palette();
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    // Two rows, stride 6 pixels, 5 used; alpha 0 splits runs, any other alpha is opaque.
    std::vector<VX_RGB32> pixels(12, rgba(0, 0, 0, 0));
    pixels[0] = rgba(10, 245, 5, 255);
    // Entry 12 is (12, 243, 6), at a squared distance of 1. Entry 11 is at 6 and entry 13 at 3, so
    // this pixel needs a real nearest match where its neighbours match exactly.
    pixels[1] = rgba(12, 243, 7, 1);   // nearest is index 12 (11 and 13 are farther)
    pixels[3] = rgba(200, 55, 100, 9); // index 200
    // Second row, column 4, the last column in use. Column 5 is padding that the stride skips and
    // the corners below leave out.
    pixels[6 + 4] = rgba(255, 0, 127); // index 255
    // Columns 4 to 8 and rows 11 down to 10: five pixels a row, two rows, with the first source
    // row at the higher y.
    const VX_DCI_Point start{4, 11, 0.0f};
    const VX_DCI_Point end{8, 10, 0.0f};
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &start, &end, 6 * 4, pixels.data(),
                                     VX_Run_Channel_Count, nullptr);
    struct Run {
        std::int32_t x0, x1, y;
        std::vector<std::uint8_t> indices;
    };
    // Columns 0 and 1 of the first row become x 4 to 5, column 3 becomes x 7 after the gap, and
    // column 4 of the second row becomes x 8 one line lower. Runs are expected row by row and from
    // left to right.
    const Run runs[] = {{4, 5, 11, {10, 12}}, {7, 7, 11, {200}}, {8, 8, 10, {255}}};
    ASSERT_EQ(receiver().calls.size(), std::size(runs));
    for (std::size_t r = 0; r < std::size(runs); ++r) {
        SCOPED_TRACE(r);
        const Call& call = receiver().calls[r];
        EXPECT_EQ(call.action, 101);
        EXPECT_EQ(call.start.x, runs[r].x0);
        EXPECT_EQ(call.end.x, runs[r].x1);
        EXPECT_EQ(call.start.y, runs[r].y);
        EXPECT_EQ(call.end.y, runs[r].y);
        EXPECT_EQ(call.pixels, runs[r].indices);
    }
}

TEST_F(Standard_Routines, mapped_rgb32_splits_long_runs_into_bounded_calls) {
    options.set_color_system(VX_Mapped_Color);
    const VX_Palette_Data palette = ramp_palette();
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    // Wider than the 2048 pixels a call may carry, so the opaque row cannot go out in one piece.
    const std::int32_t width = 2500;
    std::vector<VX_RGB32> pixels;
    for (std::int32_t i = 0; i < width; ++i) {
        const auto c = static_cast<std::uint8_t>(i % 256);
        pixels.push_back(
                rgba(c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c / 2)));
    }
    // A negative start shows that the routine keeps device coordinates as they are and leaves
    // clipping to the receiver.
    const VX_DCI_Point start{-100, 0, 0.0f};
    const VX_DCI_Point end{-100 + width - 1, 0, 0.0f};
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &start, &end, width * 4,
                                     pixels.data(), VX_Run_Channel_Count, nullptr);
    ASSERT_GE(receiver().calls.size(), 2u);
    // The x where the next call has to begin. Requiring it exactly rules out gaps, overlaps and
    // calls out of order, without fixing where the routine chooses to split.
    std::int32_t next = -100;
    for (const Call& call : receiver().calls) {
        ASSERT_EQ(call.start.x, next);
        ASSERT_LE(call.width(), 2048);
        // Adding 100 turns a device x back into the source column, whose index repeats every 256
        // pixels. A piece that started again at the beginning of the source instead of at its own
        // column would show here, unless its offset were a multiple of 256.
        for (std::int32_t i = 0; i < call.width(); ++i)
            ASSERT_EQ(call.pixels[static_cast<std::size_t>(i)], (call.start.x + 100 + i) % 256);
        next = call.end.x + 1;
    }
    EXPECT_EQ(next, -100 + width);
}

TEST_F(Standard_Routines, mapped_rgb32_runs_end_exactly_at_transparent_pixels) {
    options.set_color_system(VX_Mapped_Color);
    const VX_Palette_Data palette = ramp_palette();
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    // Runs of random length, short and long, so that they end at every place within the
    // blocks of pixels the routine tests together and at the row's end.
    for_each_random_case(20, [&](Random_Case& c) {
        receiver().calls.clear();
        // At most 90 pixels stays well below the limit of 2048, so no run is split for its length.
        // The checks on both ends of a run depend on that.
        const std::int32_t width = c.pick(1, 90);
        std::vector<VX_RGB32> pixels;
        while (static_cast<std::int32_t>(pixels.size()) < width) {
            const bool opaque = c.one_in(2);
            // The length is picked once, when the loop starts. Neighbouring groups may come out
            // equally opaque and then form one longer run, which is why the checks look at the
            // pixels and not at the groups.
            for (std::int32_t k = c.pick(1, c.one_in(3) ? 30 : 5); k > 0; --k) {
                const auto i = static_cast<std::uint8_t>(c.pick(0, 255));
                pixels.push_back(rgba(i, static_cast<std::uint8_t>(255 - i),
                                      static_cast<std::uint8_t>(i / 2),
                                      opaque ? static_cast<std::uint8_t>(c.pick(1, 255)) : 0));
            }
        }
        // The last group may reach past the width; cutting it lets runs end at the row's end in
        // the middle of a group.
        pixels.resize(static_cast<std::size_t>(width));
        const VX_DCI_Point start{0, 0, 0.0f};
        const VX_DCI_Point end{width - 1, 0, 0.0f};
        VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &start, &end, width * 4,
                                         pixels.data(), VX_Run_Channel_Count, nullptr);
        // -1 marks a pixel that no call reached. It cannot be confused with a palette index, which
        // lies in 0 to 255.
        std::vector<std::int32_t> drawn(static_cast<std::size_t>(width), -1);
        for (const Call& call : receiver().calls) {
            // Each run is whole: transparent or the row's end on both sides.
            ASSERT_TRUE(call.start.x == 0 ||
                        pixels[static_cast<std::size_t>(call.start.x - 1)].alpha == 0);
            ASSERT_TRUE(call.end.x == width - 1 ||
                        pixels[static_cast<std::size_t>(call.end.x + 1)].alpha == 0);
            for (std::int32_t i = 0; i < call.width(); ++i)
                drawn[static_cast<std::size_t>(call.start.x + i)] =
                        call.pixels[static_cast<std::size_t>(i)];
        }
        for (std::int32_t x = 0; x < width; ++x) {
            const VX_RGB32 p = pixels[static_cast<std::size_t>(x)];
            // A transparent pixel must be untouched; any other must carry the index equal to its
            // red, since its colour is an exact entry of the ramp.
            EXPECT_EQ(drawn[static_cast<std::size_t>(x)], p.alpha == 0 ? -1 : p.red) << x;
        }
    });
}

// The receiver keeps the true colour set by the fixture while the owner is given mapped colour and
// a palette. The receiver's own colour system decides, so a palette within reach does not turn its
// pixels into indices.
TEST_F(Standard_Routines, true_colour_rgb32_has_nothing_lower_to_go_to) {
    const VX_Palette_Data palette = ramp_palette();
    const VX_RGB32 pixel = rgba(1, 2, 3);
    const VX_DCI_Point at{0, 0, 0.0f};
    // True colour receiver, palette present: nothing lower to go to.
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &at, 4, &pixel,
                                     VX_Run_Channel_Count, nullptr);
    EXPECT_TRUE(receiver().calls.empty());
}

TEST_F(Standard_Routines, mapped_rgb32_without_a_palette_draws_nothing) {
    options.set_color_system(VX_Mapped_Color);
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, nullptr);
    const VX_RGB32 pixel = rgba(1, 2, 3);
    const VX_DCI_Point at{0, 0, 0.0f};
    // Rows go downwards in y, so an end one above the start spans 0 - 1 + 1 = 0 rows.
    const VX_DCI_Point below{0, 1, 0.0f};
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &at, 4, &pixel,
                                     VX_Run_Channel_Count, nullptr);
    // A palette that is not a VX_Palette_Data is no palette either.
    const VX_Shared_Image not_a_palette(1, 1, VX_Image_Format_RGB32, 0, nullptr, false);
    // The option carries the right name but an image as its object. The routine has to check the
    // type of what it finds before it reads palette entries from it.
    owner.option_table.add(VX_Option("Palette", VX_Option_Enum::local,
                                     static_cast<VX_Counted_Object*>(not_a_palette.get())));
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &at, 4, &pixel,
                                     VX_Run_Channel_Count, nullptr);
    const VX_Palette_Data palette = ramp_palette();
    // From here on the palette is valid, so the next two calls can fail only for their own
    // reasons: no rows, and null pixels.
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &below, 4, &pixel,
                                     VX_Run_Channel_Count, nullptr);
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &at, 4, nullptr,
                                     VX_Run_Channel_Count, nullptr);
    EXPECT_TRUE(receiver().calls.empty());
    // The same setup with nothing missing does draw, which shows that the silence before came from
    // the faulty arguments and not from the setup.
    VL_Standard_Draw_DCI_RGB32_Image(&receiver(), &rendition, &at, &at, 4, &pixel,
                                     VX_Run_Channel_Count, nullptr);
    EXPECT_EQ(receiver().calls.size(), 1u);
}

// Paints the recorded one-row 32-bit runs into a map of pixel -> (times drawn, last colour).
struct Coverage {
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, VX_RGB32>> pixels;

    // Besides collecting pixels, this checks that the runs suit the map: action 97, a single row,
    // at most 2048 pixels. The checks are EXPECT and not ASSERT because a fatal assertion returns
    // from its function, which a constructor does not allow.
    explicit Coverage(const std::vector<Call>& calls) {
        for (const Call& call : calls) {
            EXPECT_EQ(call.action, 97);
            EXPECT_EQ(call.start.y, call.end.y);
            EXPECT_LE(call.width(), 2048);
            for (std::int32_t i = 0; i < call.width(); ++i) {
                VX_RGB32 c;
                // The recorded pixels are plain bytes, four to a pixel, so the colour is copied
                // out instead of being read through a cast pointer.
                std::memcpy(&c, call.pixels.data() + 4 * i, 4);
                // A pixel seen for the first time gets an entry with count 0, so a count of 1
                // afterwards means drawn once and 2 means two runs overlapped.
                auto& entry = pixels[{call.start.x + i, call.start.y}];
                ++entry.first;
                entry.second = c;
            }
        }
    }
};

class Textured_Polytriangle : public Standard_Routines {
protected:
    // A 2 x 2 texture: rows[0] holds red, green; rows[1] blue, white.
    Textured_Polytriangle() {
        const VX_RGB32 texels[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255),
                                    rgba(255, 255, 255)};
        rendition.texture = VX_Shared_Image(2, 2, VX_Image_Format_RGB32, 0, texels, false);
    }
};

TEST_F(Textured_Polytriangle, two_triangles_of_a_square_cover_it_once_with_the_nearest_texels) {
    // The square (0,0)-(8,8) as two triangles along either diagonal; u runs with x and v
    // with y, so each 4 x 4 quarter takes one texel.
    const VX_DCI_Point diagonal_a[6] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0},
                                        {0, 0, 0}, {8, 8, 0}, {0, 8, 0}};
    const VX_DCI_Point diagonal_b[6] = {{8, 0, 0}, {8, 8, 0}, {0, 8, 0},
                                        {0, 0, 0}, {8, 0, 0}, {0, 8, 0}};
    for (const VX_DCI_Point* points : {diagonal_a, diagonal_b}) {
        SCOPED_TRACE(points == diagonal_a ? "a" : "b");
        VX_Parameter uv[6];
        // Dividing by 8 maps the square to 0 to 1 in u and v. The centre of pixel 3 gives u = 3.5
        // / 8 = 0.4375, in the first of two texels; pixel 4 gives 0.5625, in the second.
        for (std::int32_t i = 0; i < 6; ++i)
            uv[i] = {static_cast<float>(points[i].x) / 8.0f, static_cast<float>(points[i].y) / 8.0f,
                     0.0f};
        receiver().calls.clear();
        VL_Standard_Draw_DCI_Textured_Polytriangle(&receiver(), &rendition, 6, points, nullptr, uv,
                                                   0, nullptr, nullptr);
        const Coverage coverage(receiver().calls);
        // Eight pixel centres lie exactly on the shared diagonal. A total of 64 together with a
        // count of 1 everywhere means that one triangle takes them and the other leaves them, with
        // neither a seam nor a double draw.
        EXPECT_EQ(coverage.pixels.size(), 64u);
        for (const auto& [where, entry] : coverage.pixels) {
            const auto [x, y] = where;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_TRUE(x >= 0 && x < 8 && y >= 0 && y < 8);
            EXPECT_EQ(entry.first, 1);
            const VX_RGB32 expected = (y < 4 ? (x < 4 ? rgba(255, 0, 0) : rgba(0, 255, 0))
                                             : (x < 4 ? rgba(0, 0, 255) : rgba(255, 255, 255)));
            EXPECT_EQ(std::memcmp(&entry.second, &expected, 4), 0);
        }
    }
}

TEST_F(Textured_Polytriangle, covers_the_pixels_whose_centres_lie_inside) {
    // Right triangle (0,0) (4,0) (0,4): centres (x + 1/2, y + 1/2) with x + y < 3 inside, and
    // those on the hypotenuse x + y + 1 = 4 on one side of it only.
    const VX_Point points[3] = {{0.2f, -0.3f, 0}, {4.4f, 0.0f, 0}, {0.0f, 3.5f, 0}};
    const VX_Parameter uv[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const bool dc : {false, true}) {
        receiver().calls.clear();
        if (dc)
            VL_Standard_Draw_DC_Textured_Polytriangle(&receiver(), &rendition, 3, points, nullptr,
                                                      uv, 0, nullptr, nullptr);
        else
            VL_Standard_Draw_2D_Textured_Polytriangle(&receiver(), &rendition, 3, points, nullptr,
                                                      uv, 0, nullptr, nullptr);
        const Coverage coverage(receiver().calls);
        std::int32_t inside = 0;
        // The scan takes in a border outside the triangle. Pixels with x + y = 3 have their
        // centres on the hypotenuse and are left open, since either side may own them.
        for (std::int32_t y = -1; y <= 5; ++y)
            for (std::int32_t x = -1; x <= 5; ++x) {
                const bool drawn = coverage.pixels.count({x, y}) != 0;
                if (x >= 0 && y >= 0 && x + y < 3) {
                    EXPECT_TRUE(drawn) << x << "," << y;
                } else if (x < 0 || y < 0 || x + y > 3) {
                    EXPECT_FALSE(drawn) << x << "," << y;
                }
                inside += drawn ? 1 : 0;
            }
        // Six is the number of pixels with x + y < 3. Equality with the size of the map then shows
        // that nothing was drawn beyond the scanned square.
        EXPECT_GE(inside, 6);
        EXPECT_EQ(static_cast<std::size_t>(inside), coverage.pixels.size());
    }
}

TEST_F(Textured_Polytriangle, integer_points_and_leftover_vertices) {
    // Seven points: two triangles, the seventh ignored.
    const VX_DCI_Point points[7] = {{0, 0, 0},   {2, 0, 0},   {0, 2, 0},  {10, 10, 0},
                                    {12, 10, 0}, {10, 12, 0}, {50, 50, 0}};
    const VX_Parameter uv[7] = {};
    VL_Standard_Draw_2DI_Textured_Polytriangle(&receiver(), &rendition, 7, points, nullptr, uv, 0,
                                               nullptr, nullptr);
    const Coverage coverage(receiver().calls);
    // Each triangle stays within its own 2 x 2 square. A pixel between the squares or towards (50,
    // 50) would mean that vertices were grouped wrongly or that the leftover one was used.
    for (const auto& [where, entry] : coverage.pixels) {
        const auto [x, y] = where;
        EXPECT_TRUE((x >= 0 && x < 2 && y >= 0 && y < 2) ||
                    (x >= 10 && x < 12 && y >= 10 && y < 12))
                << x << "," << y;
    }
    EXPECT_TRUE(coverage.pixels.count({0, 0}));
    EXPECT_TRUE(coverage.pixels.count({10, 10}));
}

TEST_F(Textured_Polytriangle, wide_triangles_go_out_in_bounded_runs) {
    // Row 0 is 4500 pixels wide, which takes at least three calls at 2048 pixels each. Row 1
    // samples y = 3/2, where the edges stand at -750 and 750, hence the 1500 pixels added to the
    // total below.
    const VX_DCI_Point points[3] = {{-3000, 0, 0}, {3000, 0, 0}, {0, 2, 0}};
    const VX_Parameter uv[3] = {};
    VL_Standard_Draw_DCI_Textured_Polytriangle(&receiver(), &rendition, 3, points, nullptr, uv, 0,
                                               nullptr, nullptr);
    const Coverage coverage(receiver().calls);
    // Row 0 samples y = 1/2, where the slanted edges stand at x = -2250 and 2250.
    EXPECT_EQ(coverage.pixels.size(), 4500u + 1500u);
    // Pixel -2250 has its centre at -2249.5, just inside the edge, and pixel -2251 has it at
    // -2250.5, just outside. The right edge mirrors this with 2249 and 2250.
    EXPECT_TRUE(coverage.pixels.count({-2250, 0}));
    EXPECT_TRUE(coverage.pixels.count({2249, 0}));
    EXPECT_FALSE(coverage.pixels.count({-2251, 0}));
    EXPECT_FALSE(coverage.pixels.count({2250, 0}));
    for (const auto& [where, entry] : coverage.pixels)
        EXPECT_EQ(entry.first, 1);
}

TEST_F(Textured_Polytriangle, draws_nothing_without_what_it_needs) {
    const VX_DCI_Point points[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    // Three points on one line enclose no area, so there is no pixel to draw and no slope to
    // divide by.
    const VX_DCI_Point flat[3] = {{0, 0, 0}, {4, 4, 0}, {8, 8, 0}};
    // At 40000 the coordinate is past the range the routine draws, whereas the 3000 of the wide
    // triangles is within it.
    const VX_DCI_Point far[3] = {{0, 0, 0}, {40000, 0, 0}, {0, 4, 0}};
    const VX_Point nan[3] = {{0, 0, 0}, {std::nanf(""), 0, 0}, {0, 4, 0}};
    const VX_Parameter uv[3] = {};
    auto draw = [&](const VX_Rendition* r, std::int32_t n, const VX_DCI_Point* p,
                    const VX_Parameter* t) {
        VL_Standard_Draw_DCI_Textured_Polytriangle(&receiver(), r, n, p, nullptr, t, 0, nullptr,
                                                   nullptr);
    };
    draw(&rendition, 2, points, uv);
    draw(&rendition, 3, nullptr, uv);
    draw(&rendition, 3, points, nullptr);
    draw(nullptr, 3, points, uv);
    draw(&rendition, 3, flat, uv);
    draw(&rendition, 3, far, uv);
    VL_Standard_Draw_2D_Textured_Polytriangle(&receiver(), &rendition, 3, nan, nullptr, uv, 0,
                                              nullptr, nullptr);
    VX_Rendition untextured;
    draw(&untextured, 3, points, uv);
    VX_Rendition indexed;
    // A texture is present but holds indices and not colours, which counts as having no texture to
    // sample.
    indexed.texture = VX_Shared_Image(2, 2, VX_Image_Format_Index8, 0, nullptr, false);
    draw(&indexed, 3, points, uv);
    EXPECT_TRUE(receiver().calls.empty());
}

TEST_F(Textured_Polytriangle, reach_indices_through_the_standard_rgb32_routine_in_mapped_colour) {
    // A receiver in mapped colour whose action 97 is the standard routine: textured geometry
    // ends at 101 as palette indices.
    options.set_color_system(VX_Mapped_Color);
    const VX_Palette_Data palette = ramp_palette();
    vx_standin::set_owner_colors(owner, VX_Mapped_Color, &palette);
    // The entry names the recorder itself as the instance, so pixels sent to 97 pass through the
    // standard routine and come back to the same recorder at 101. This must follow the choice of
    // mapped colour, because receiver() builds the recorder here.
    receiver().action_table[97] = {
            &receiver(),
            vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&VL_Standard_Draw_DCI_RGB32_Image),
            0, 1};
    // Exactly entry 100 of the ramp. With a texture of one pixel, any sample finds this colour, so
    // a single index is expected throughout.
    const VX_RGB32 texel = rgba(100, 155, 50);
    rendition.texture = VX_Shared_Image(1, 1, VX_Image_Format_RGB32, 0, &texel, false);
    const VX_DCI_Point points[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const VX_Parameter uv[3] = {};
    VL_Standard_Draw_DCI_Textured_Polytriangle(&receiver(), &rendition, 3, points, nullptr, uv, 0,
                                               nullptr, nullptr);
    // Without this, a routine that drew nothing would pass, as the loop below would have no call
    // to look at.
    ASSERT_FALSE(receiver().calls.empty());
    for (const Call& call : receiver().calls) {
        EXPECT_EQ(call.action, 101);
        for (const std::uint8_t index : call.pixels)
            EXPECT_EQ(index, 100);
    }
}

} // namespace
