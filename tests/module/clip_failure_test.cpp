#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/standin.h"
#include "masks/mask_cache.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/renderer_state.h"
#include "tests/support/window_chain.h"

namespace {

constexpr std::int32_t width = 40;
constexpr std::int32_t height = 30;
constexpr std::uint8_t background = 0x11;
constexpr std::uint8_t image_byte = 0xEE;

// Leaves the window and crosses itself, so that its mask takes a restriction, crossing points
// and many triangles: every kind of allocation a mask build makes.
VX_Contour_Set crossing_region() {
    const VX_Point points[] = {{-6, 4, 0}, {36, 2, 0}, {8, 27, 0}, {20, -5, 0}, {30, 33, 0}};
    return VX_Contour_Set(5, points, true);
}

struct Path {
    const char* name;
    VX_Color_System system;
    bool colour_buffer;
    bool hatched;
};

using Picture = std::vector<std::uint8_t>;

Picture read(const VX_Image_Data& image) {
    const std::int32_t row = image.width * (image.format == VX_Image_Format_Index8 ? 1 : 4);
    Picture bytes;
    for (std::int32_t y = 0; y < image.height; ++y)
        bytes.insert(bytes.end(), image.rows[y], image.rows[y] + row);
    return bytes;
}

struct Drawing {
    Picture picture;
    std::int64_t runs_received; // runs that reached the framebuffer's own actions
    bool fault_unreached;
};

// A chain with its framebuffer set to the background, then one opaque image over the whole
// window, clipped to region; arm strikes right before the image is drawn. Without its cache the
// plug-in is as an establishment that could not allocate one leaves it, "Use Mask" still on.
Drawing draw_once(const Path& path,
                  const VX_Contour_Set& region,
                  const std::function<void()>& arm,
                  bool without_cache = false) {
    VX_Palette_Data palette;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette.entries[i].color = {v, static_cast<std::uint8_t>(255 - v), v, 255};
    }
    const Window_Chain chain({path.system, width, height, path.colour_buffer, &palette}, 245);
    EXPECT_EQ(static_cast<bool>(state_of(chain.plugin()).color_buffer), path.colour_buffer);
    const VX_Image_Data& frame = chain.pixels();
    const std::int32_t size = path.system == VX_Mapped_Color ? 1 : 4;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t j = 0; j < width * size; ++j)
            frame.rows[y][j] = background;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * size),
                                           image_byte);
    VX_Rendition rendition;
    rendition.clip_region = region;
    rendition.draw_mode = path.hatched ? 3 : VX_Rendition::plain_draw_mode;
    const VX_DCI_Point start{0, height - 1, 0.0f};
    const VX_DCI_Point end{width - 1, 0, 0.0f};
    if (without_cache) {
        EXPECT_TRUE(state_of(chain.plugin()).hand_on_without_cache);
        state_of(chain.plugin()).mask_cache.release();
    }
    chain.framebuffer().reset_counters();
    arm();
    // Whether a handler lets an exception out is another test's matter; here only where the
    // pixels land counts.
    try {
        if (size == 4)
            vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                    chain.plugin(), &rendition, &start, &end, width * 4,
                    reinterpret_cast<const VX_RGB32*>(pixels.data()), VX_Run_Channel_Count,
                    &VX_Run_Packing);
        else
            vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(chain.plugin(), &rendition, &start,
                                                              &end, width, pixels.data());
    } catch (const std::bad_alloc&) {
    }
    const bool unreached = vx_standin::allocation_failure_pending();
    vx_standin::reset_faults();
    const VX_Framebuffer_Renderer::Counters& counters = chain.framebuffer().counters();
    return {read(frame), counters.calls_97 + counters.calls_101, unreached};
}

// Empty when every byte outside what the clean drawing drew is still the background and every
// byte inside is the background or the clean drawing's; otherwise the first that is neither.
std::string outside_clean(const Picture& got, const Picture& clean) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool drawn_clean = clean[i] != background;
        if (got[i] != background && (!drawn_clean || got[i] != clean[i]))
            return "byte " + std::to_string(i) + " drawn outside the clip region";
    }
    return "";
}

class Clip_Failure : public Host_Test {};

// A mask that cannot be built, because an allocation fails or the host's restriction or
// triangulation throws, never lets an image draw outside its clip region: the colour-buffer
// writers hand the image to the downstream, which clips it to the region itself, and the
// forwarding writers leave the clipping to it anyway. Swept over every allocation the drawing
// makes, in both colour systems, plain and hatched, into the colour buffer and forwarded.
TEST_F(Clip_Failure, a_mask_that_cannot_be_built_never_lets_an_image_outside_its_region) {
    const Path paths[] = {
            {"true colour, colour buffer", VX_True_Color, true, false},
            {"true colour, colour buffer, hatched", VX_True_Color, true, true},
            {"mapped colour, colour buffer", VX_Mapped_Color, true, false},
            {"mapped colour, colour buffer, hatched", VX_Mapped_Color, true, true},
            {"true colour, forwarded", VX_True_Color, false, false},
            {"mapped colour, forwarded, hatched", VX_Mapped_Color, false, true},
    };
    const VX_Contour_Set region = crossing_region();
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const Picture clean = draw_once(path, region, [] {}).picture;
        const auto drawn = std::count_if(clean.begin(), clean.end(),
                                         [](std::uint8_t b) { return b != background; });
        ASSERT_GT(drawn, 0);
        ASSERT_LT(drawn, static_cast<std::ptrdiff_t>(clean.size()) / 2) << "the region clips";

        for (const vx_standin::Host_Call call :
             {vx_standin::Host_Call::contour_process, vx_standin::Host_Call::triangulate}) {
            SCOPED_TRACE(call == vx_standin::Host_Call::triangulate ? "triangulation throws"
                                                                    : "restriction throws");
            const Drawing got =
                    draw_once(path, region, [call] { vx_standin::throw_from_call_after(call, 0); });
            if (path.colour_buffer) {
                // The mask build makes the first such call; the downstream, handed the image,
                // clips it by the rule the mask would have followed.
                EXPECT_EQ(got.picture, clean) << "the image is handed on whole";
                EXPECT_GT(got.runs_received, 0);
            } else {
                EXPECT_EQ(outside_clean(got.picture, clean), "");
            }
        }

        std::int64_t handed_on_whole = 0;
        std::int64_t n = 0;
        for (;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            const Drawing got =
                    draw_once(path, region, [n] { vx_standin::fail_allocation_after(n); });
            EXPECT_EQ(outside_clean(got.picture, clean), "");
            if (path.colour_buffer && got.runs_received > 0 && got.picture == clean)
                ++handed_on_whole;
            if (got.fault_unreached)
                break;
            ASSERT_LT(n, 1000) << "the sweep does not end";
        }
        EXPECT_GT(n, 6) << "the mask build allocates for its entry, image, contour and restriction";
        if (path.colour_buffer) {
            EXPECT_GT(handed_on_whole, 0) << "no failure was handed to the downstream";
        }
    }
}

// "Use Mask" on with no cache is a mask that cannot be had for every clipped image: each is
// handed on, none drawn unclipped.
TEST_F(Clip_Failure, masking_without_a_cache_hands_every_clipped_image_on) {
    const VX_Contour_Set region = crossing_region();
    for (const VX_Color_System system : {VX_True_Color, VX_Mapped_Color}) {
        SCOPED_TRACE(system == VX_True_Color ? "true colour" : "mapped colour");
        const Path path{"", system, true, false};
        const Picture clean = draw_once(path, region, [] {}).picture;
        const Drawing got = draw_once(
                path, region, [] {}, true);
        EXPECT_EQ(got.picture, clean);
        EXPECT_GT(got.runs_received, 0) << "the image was not handed on";
    }
}

// A window without pixels, 0 or less across or down (a host's report of a negative size
// included), has nothing inside it: an image clipped to any region draws nothing into the
// colour buffer and is not handed on either, through a mask or the rectangle shortcut alike,
// nor for want of a cache with "Use Mask" on.
TEST_F(Clip_Failure, a_window_without_pixels_lets_nothing_of_a_clipped_image_through) {
    const VX_Int_XY windows[] = {{0, height}, {width, 0}, {-1, height},
                                 {width, -7}, {-3, 0},    {INT32_MIN, INT32_MIN}};
    const VX_Contour_Set regions[] = {crossing_region(), rectangle_region(2, 3, 30, 20)};
    const std::vector<VX_RGB32> pixels(static_cast<std::size_t>(width * height),
                                       {image_byte, image_byte, image_byte, 255});
    for (const VX_Int_XY window : windows)
        for (std::size_t r = 0; r < 2 * std::size(regions); ++r) {
            const bool without_cache = r >= std::size(regions);
            SCOPED_TRACE("window " + std::to_string(window.x) + " x " + std::to_string(window.y) +
                         (r % 2 == 0 ? ", crossing region" : ", rectangle") +
                         (without_cache ? ", no cache" : ""));
            const Window_Chain chain({VX_True_Color, width, height, true}, 245);
            ASSERT_TRUE(state_of(chain.plugin()).color_buffer);
            ASSERT_TRUE(state_of(chain.plugin()).hand_on_without_cache);
            if (without_cache)
                state_of(chain.plugin()).mask_cache.release();
            const VX_Image_Data& frame = chain.pixels();
            for (std::int32_t y = 0; y < height; ++y)
                std::fill(frame.rows[y], frame.rows[y] + 4 * width, background);
            const Picture before = read(frame);
            state_of(chain.plugin()).window_width = window.x;
            state_of(chain.plugin()).window_height = window.y;
            chain.framebuffer().reset_counters();
            VX_Rendition rendition;
            rendition.clip_region = regions[r % 2];
            const VX_DCI_Point start{0, height - 1, 0.0f};
            const VX_DCI_Point end{width - 1, 0, 0.0f};
            vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(chain.plugin(), &rendition, &start,
                                                             &end, width * 4, pixels.data(),
                                                             VX_Run_Channel_Count, &VX_Run_Packing);
            EXPECT_EQ(read(frame), before);
            EXPECT_EQ(chain.framebuffer().counters().calls_97, 0) << "handed on";
        }
}

} // namespace
