// Renderers that share one mask cache may sit in front of windows of different sizes: each
// must draw its own window's clip, whichever of them built a mask for the region first.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/clip_coverage.h"
#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/renderer_state.h"
#include "tests/support/window_chain.h"

namespace {

using Shared_Cache_Windows = Host_Test;

constexpr std::uint8_t background = 0x11;

// A plain opaque 32-bit image over the whole window, through action 101; answers how many
// pixels differ from the host's own coverage of region in that window.
std::int64_t draw_and_count_wrong(const Window_Chain& window, const VX_Contour_Set& region) {
    const VX_Image_Data& pixels = window.pixels();
    const std::int32_t width = pixels.width, height = pixels.height;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t j = 0; j < width * 4; ++j)
            pixels.rows[y][j] = background;
    std::vector<VX_RGB32> image(static_cast<std::size_t>(width * height),
                                VX_RGB32{200, 90, 40, 255});
    VX_Rendition rendition;
    rendition.clip_region = region;
    const VX_DCI_Point start{0, height - 1, 0.0f};
    const VX_DCI_Point end{width - 1, 0, 0.0f};
    EXPECT_TRUE(vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
            window.plugin(), &rendition, &start, &end, width * 4, image.data(),
            VX_Run_Channel_Count, &VX_Run_Packing));

    vx_standin::Clip_Coverage coverage;
    const std::uint8_t* cells = coverage.cells(*region, width, height);
    EXPECT_NE(cells, nullptr);
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; cells != nullptr && y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const bool drawn = pixels.rows[y][x * 4] != background;
            wrong += drawn != (cells[y * width + x] != 0);
        }
    return wrong;
}

TEST_F(Shared_Cache_Windows, each_sharer_draws_its_own_windows_clip_in_either_order) {
    // Reaches past the small window and into the large one, and is no rectangle, so that
    // each window's mask is built rather than the region clipped arithmetically.
    const VX_Contour_Set region = contour_set({{{3, 2, 0}, {60, 5, 0}, {50, 45, 0}, {6, 40, 0}}});
    for (const bool small_first : {true, false}) {
        SCOPED_TRACE(small_first ? "the 32 x 24 window draws first" : "the 64 x 48 window first");
        const Window_Chain small({.width = 32, .height = 24}, 245);
        const Window_Chain large({.width = 64, .height = 48}, 245);
        // The second renderer's options come to name the first one's cache, as a host's
        // inheriting tables make them.
        const Window_Chain& publisher = small_first ? small : large;
        const Window_Chain& sharer = small_first ? large : small;
        sharer.plugin().current_option_table.inherit(publisher.plugin().current_option_table);
        sharer.plugin().establish();
        ASSERT_TRUE(state_of(publisher.plugin()).mask_cache);
        ASSERT_EQ(state_of(sharer.plugin()).mask_cache.get(),
                  state_of(publisher.plugin()).mask_cache.get());

        const Window_Chain& first = small_first ? small : large;
        const Window_Chain& second = small_first ? large : small;
        EXPECT_EQ(draw_and_count_wrong(first, region), 0);
        EXPECT_EQ(draw_and_count_wrong(second, region), 0);
        EXPECT_EQ(draw_and_count_wrong(first, region), 0) << "after the other size was built";
    }
}

} // namespace
