#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/contract/vl_module.h"
#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/framebuffer_renderer.h"
#include "host/standin/owner_options.h"
#include "module/image_filter_renderer.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/host_fixture.h"

namespace {

// A C host cannot meet an exception: every way in is declared not to throw, so one that still
// got out would end the process rather than pass into the host.
using Renderer = Image_Filter_Renderer;
static_assert(noexcept(VL_Renderer(nullptr)));
static_assert(std::is_nothrow_destructible_v<Renderer>);
static_assert(noexcept(std::declval<Renderer&>().establish()));
static_assert(noexcept(std::declval<Renderer&>().auxiliary_query()));
static_assert(noexcept(std::declval<Renderer&>().active_renderer_options()));
static_assert(noexcept(std::declval<const Renderer&>().active_renderer_options()));
static_assert(noexcept(std::declval<Renderer&>().active_option_table()));
static_assert(noexcept(std::declval<Renderer&>().begin_picture(nullptr)));
static_assert(noexcept(std::declval<Renderer&>().end_picture()));
static_assert(noexcept(std::declval<Renderer&>().update(nullptr)));
static_assert(noexcept(
        Renderer::draw_rgb32_buffered(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr)));
static_assert(noexcept(Renderer::draw_rgb32_forwarded(
        nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr)));
static_assert(
        noexcept(Renderer::draw_index8_buffered(nullptr, nullptr, nullptr, nullptr, 0, nullptr)));
static_assert(
        noexcept(Renderer::draw_index8_forwarded(nullptr, nullptr, nullptr, nullptr, 0, nullptr)));

class Host_Boundary : public Host_Test, public ::testing::WithParamInterface<Window_Kind> {};

// Whatever throws while a picture is drawn, the contour operation or the triangulation inside a
// mask build, or the downstream taking a forwarded run, the handler ends the image there: no
// exception reaches the host, no image lands outside its clip region, nothing is left behind,
// and the next drawing is the clean picture. Each throw point is tried in turn.
TEST_P(Host_Boundary, a_throw_inside_a_handler_ends_the_image_and_the_next_drawing_is_clean) {
    const Window_Kind kind = GetParam();
    const bool masks = kind.use_mask && kind.colour_buffer;
    // In true colour indexed images are forwarded even where there is a colour buffer.
    const bool forwards = !kind.colour_buffer || kind.system != VX_Mapped_Color;
    struct Case {
        Sweep_Fault fault;
        bool reached;
        // Every clip region's build is tried; of the hundreds of runs a picture forwards, every
        // seventh, which still lands in every image.
        std::int64_t stride;
    };
    const Case cases[] = {
            {Sweep_Fault::contour_process, masks || forwards, 1},
            {Sweep_Fault::triangulate, masks || forwards, 1},
            {Sweep_Fault::downstream_call, forwards, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        Sweep_Options options;
        options.stride = c.stride;
        const std::int64_t points = sweep_faults(kind, Sweep_Phase::drawing, c.fault, options);
        if (c.reached) {
            EXPECT_GT(points, 0) << "the picture never reaches the call";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows,
                         Host_Boundary,
                         ::testing::ValuesIn(every_window_kind()),
                         [](const ::testing::TestParamInfo<Window_Kind>& window) {
                             return test_name(window.param);
                         });

class Handler_Allocations : public Host_Test {};

// Once the masks (or the host's coverage) of its clip region are built, no image call takes
// host memory: not the colour buffer's handle, not the pattern, not the "ORVA Magic color"
// switch, whose name is longer than a host string holds without memory of its own.
TEST_F(Handler_Allocations, none_once_the_clip_region_is_built) {
    const VX_Point corners[4] = {{2, 1, 0}, {28, 3, 0}, {25, 14, 0}, {4, 12, 0}};
    const VX_Contour_Set region(4, corners, true);
    ASSERT_TRUE(region);
    std::vector<std::uint8_t> indexed(40 * 20, 9);
    std::vector<VX_RGB32> rgb32(40 * 20, VX_RGB32{1, 2, 3, 255});
    const VX_DCI_Point start{-3, 17, 0};
    const VX_DCI_Point end{36, -2, 0};
    for (const Window_Kind& kind : every_window_kind()) {
        for (const bool switch_on : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << describe(kind) << ", \"ORVA Magic color\" " << switch_on);
            VX_Owner owner;
            VX_Palette_Data palette;
            vx_standin::set_owner_colors(owner, kind.system, &palette);
            std::optional<VX_Framebuffer_Renderer> framebuffer(
                    std::in_place, &owner,
                    VX_Framebuffer_Renderer::Settings{kind.system, 32, 16, kind.colour_buffer});
            auto plugin = std::make_unique<Image_Filter_Renderer>(&*framebuffer);
            plugin->option_table.add(VX_Option("Use Mask", VX_Option_Enum::local, kind.use_mask));
            plugin->option_table.add(
                    VX_Option("ORVA Magic color", VX_Option_Enum::local, switch_on));
            plugin->establish_all();
            const auto draw_all = [&] {
                for (const bool clipped : {false, true})
                    for (const std::int32_t mode : {VX_Rendition::plain_draw_mode, 0}) {
                        VX_Rendition rendition;
                        rendition.draw_mode = mode;
                        if (clipped)
                            rendition.clip_region = region;
                        vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                                *plugin, &rendition, &start, &end, 40 * 4, rgb32.data(),
                                VX_Run_Channel_Count, &VX_Run_Packing);
                        vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(
                                *plugin, &rendition, &start, &end, 40, indexed.data());
                    }
            };
            draw_all();
            const std::int64_t before = vx_standin::allocation_count();
            draw_all();
            EXPECT_EQ(vx_standin::allocation_count(), before);
            plugin.reset();
            framebuffer.reset();
        }
    }
}

} // namespace
