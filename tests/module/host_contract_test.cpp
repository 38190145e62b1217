// What the README's "For hosts" section promises, each promise pinned here or by the test this
// table names. A sentence of that section without a test below or in this table is a promise
// nothing checks.
//
// | Promise                                                          | Pinned by |
// |------------------------------------------------------------------|---------------------------------------------------------------------------|
// | start values of the plug-in's own options; the switch not added  |
// Renderer_Object.starts_with_its_documented_values_and_options_in_both_tables | | "Magic Color"
// copied at every establishment in mapped colour only |
// Establishment.routes_every_image_action_by_colour_system_buffer_and_magic_colour | | options of
// another kind read as 0, false or none                 |
// Host_Contract.options_of_another_kind_read_as_zero_false_or_none          | | "Magic Color" out
// of range: the early stop and what it leaves    |
// Establishment.routes_every_image_action_by_colour_system_buffer_and_magic_colour, | | |
// Establishment.an_early_stop_hands_clipped_images_on_when_masking_is_asked_for | | a first
// establishment that stops early: images unfiltered        |
// Host_Contract.a_first_establishment_that_stops_early_leaves_images_unfiltered | | "Use Mask"
// switched off releases the cache, the option stays     |
// Mask_Binding.releases_the_cache_when_masking_is_switched_off              | | "Use Mask" off:
// unclipped colour-buffer writes, clipped runs     |
// Host_Contract.without_use_mask_the_colour_buffer_is_written_unclipped     | | "Intercept
// Textures" switched off leaves 30-33 intercepted       |
// Establishment.keeps_what_it_does_not_set_from_the_establishment_before    | | "Mask Cache": only
// a live cache published through the value      |
// Shared_Mask_Cache.adopts_a_published_cache_only_while_it_lives,            | | |
// Mask_Binding.never_adopts_a_cache_that_no_longer_exists                   | | "Color System"
// decides the inverse palette, not the routes       |
// Host_Contract.routes_follow_the_renderers_colour_system_not_the_owners    | | "Palette" absent:
// indices kept, the build tried again            |
// Owner_Without_Palette.builds_the_identity_and_stays_unready               | | the palette is
// taken at establishment                            |
// Establishment.hatch_pixels_follow_a_palette_replaced_between_establishments | | "Color Buffer":
// null or unheld means not published               |
// Establishment.routes_every_image_action_by_colour_system_buffer_and_magic_colour, | | |
// Establishment.adopts_only_a_colour_buffer_that_a_handle_holds             | | a buffer of the
// other pixel format is written nothing            |
// Buffered.handlers_route_by_draw_mode_mask_and_buffer_format               | | a buffer no longer
// published is kept until replaced              |
// Establishment.keeps_what_it_does_not_set_from_the_establishment_before    | | the colour buffer
// is taken at establishment                      |
// Host_Contract.the_colour_buffer_is_the_one_the_last_establishment_took    | | "ORVA Magic color"
// off lets plain indexed images through whole   |
// Forwarding.the_switch_lets_plain_indexed_images_through_whole_only_when_false | | source pixels
// overlapping the buffer: stores stay in the image   |
// Host_Contract.a_source_inside_the_colour_buffer_stores_only_within_the_image |
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "module/image_filter_renderer.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/renderer_state.h"
#include "tests/support/window_chain.h"

namespace {

namespace A = VX_Actions;
using Renderer = Image_Filter_Renderer;

VX_Renderer_Options window_options(VX_Color_System system) {
    VX_Renderer_Options options;
    options.set_color_system(system);
    options.set_window_size({32, 24});
    return options;
}

// An owner with a grey-ramp palette, a recording downstream that may publish a colour buffer
// of the colour system's pixel kind, and the plug-in's renderer in front of it.
struct Contract_Chain {
    Contract_Chain(VX_Color_System system, bool publish)
        : palette(new VX_Palette_Data()), downstream(&owner, window_options(system)),
          buffer(32,
                 24,
                 system == VX_Mapped_Color ? VX_Image_Format_Index8 : VX_Image_Format_RGB32,
                 0,
                 nullptr,
                 false) {
        for (int k = 0; k < 256; ++k) {
            const auto v = static_cast<std::uint8_t>(k);
            palette->entries[k].color = {v, v, v, 255};
        }
        owner.option_table.add(VX_Option("Color System", VX_Option_Enum::local, system));
        owner.option_table.add(VX_Option("Palette", VX_Option_Enum::local,
                                         static_cast<VX_Counted_Object*>(palette)));
        if (publish)
            publish_buffer(buffer.get());
        plugin = std::make_unique<Renderer>(&downstream);
    }
    ~Contract_Chain() { plugin.reset(); }

    void publish_buffer(VX_Image_Data* image) {
        downstream.current_option_table.add(
                VX_Option("Color Buffer", VX_Option_Enum::local, static_cast<void*>(image)));
    }
    // Sets a requested option of the plug-in and establishes with it.
    template <class Value>
    void establish_with(const char* name, Value value) {
        plugin->option_table.add(VX_Option(name, VX_Option_Enum::local, value));
        establish();
    }
    void establish() {
        plugin->update_current_options();
        plugin->establish();
    }
    void draw_index8(const VX_Rendition& rendition,
                     VX_DCI_Point start,
                     std::int32_t width,
                     const std::vector<std::uint8_t>& pixels) {
        const VX_DCI_Point end{start.x + width - 1,
                               start.y - static_cast<std::int32_t>(pixels.size()) / width + 1,
                               0.0f};
        vx_call_action<A::Draw_DCI_Index8_Image>(*plugin, &rendition, &start, &end, width,
                                                 pixels.data());
    }

    VX_Owner owner;
    VX_Palette_Data* palette; // held by the owner's option
    Recording_Renderer downstream;
    VX_Shared_Image buffer;
    std::unique_ptr<Renderer> plugin;
};

bool routed_to_plugin(const Renderer& renderer, std::int32_t action) {
    return renderer.action_table[action].receiver == &renderer;
}

using Host_Contract = Host_Test;

TEST_F(Host_Contract, options_of_another_kind_read_as_zero_false_or_none) {
    struct Case {
        const char* what;
        VX_Color_System system;
        bool publish;
        std::function<void(Contract_Chain&)> set_and_check;
    };
    const Case cases[] = {
            {"\"Magic Color\" as a bool makes index 0 transparent", VX_Mapped_Color, true,
             [](Contract_Chain& c) {
                 c.establish_with("Magic Color", true);
                 EXPECT_EQ(state_of(*c.plugin).magic_color_index, 0);
                 EXPECT_EQ(c.plugin->action_table[A::Draw_DCI_Index8_Image].function,
                           vx_action_function<A::Draw_DCI_Index8_Image>(
                                   &Renderer::draw_index8_buffered));
             }},
            {"\"Use Mask\" as an int is off", VX_True_Color, true,
             [](Contract_Chain& c) {
                 c.establish_with("Use Mask", std::int32_t{1});
                 EXPECT_FALSE(state_of(*c.plugin).mask_cache);
             }},
            {"\"Intercept Textures\" as an int is off", VX_True_Color, true,
             [](Contract_Chain& c) {
                 c.establish_with("Intercept Textures", std::int32_t{1});
                 for (std::int32_t action = A::Draw_2D_Textured_Polytriangle;
                      action <= A::Draw_DCI_Textured_Polytriangle; ++action)
                     EXPECT_FALSE(routed_to_plugin(*c.plugin, action)) << action;
             }},
            {"\"Mask Cache\" as an int names no cache", VX_True_Color, true,
             [](Contract_Chain& c) {
                 c.plugin->option_table.add(VX_Option("Use Mask", VX_Option_Enum::local, true));
                 c.plugin->update_current_options();
                 c.plugin->current_option_table.add(
                         VX_Option("Mask Cache", VX_Option_Enum::inherited, std::int32_t{7}));
                 c.plugin->establish();
                 ASSERT_TRUE(state_of(*c.plugin).mask_cache);
                 EXPECT_EQ(named_cache(state_of(*c.plugin).option_set),
                           state_of(*c.plugin).mask_cache.get())
                         << "the renderer makes and publishes a cache of its own";
             }},
            {"\"Color Buffer\" as an int is not published", VX_True_Color, false,
             [](Contract_Chain& c) {
                 c.downstream.current_option_table.add(
                         VX_Option("Color Buffer", VX_Option_Enum::local, std::int32_t{1}));
                 c.establish();
                 EXPECT_EQ(c.plugin->action_table[A::Draw_DCI_RGB32_Image].function,
                           vx_action_function<A::Draw_DCI_RGB32_Image>(
                                   &Renderer::draw_rgb32_forwarded));
             }},
            {"\"Color System\" as a bool reads as mapped colour", VX_True_Color, false,
             [](Contract_Chain& c) {
                 c.owner.option_table.add(VX_Option("Color System", VX_Option_Enum::local, true));
                 c.establish();
                 EXPECT_TRUE(state_of(*c.plugin).inverse_ready) << "built at establishment";
             }},
            {"\"Palette\" as an int is no palette", VX_Mapped_Color, false,
             [](Contract_Chain& c) {
                 c.owner.option_table.add(
                         VX_Option("Palette", VX_Option_Enum::local, std::int32_t{3}));
                 c.establish();
                 EXPECT_FALSE(state_of(*c.plugin).inverse_ready);
                 EXPECT_EQ(state_of(*c.plugin).inverse_index[10], 10)
                         << "hatch pixels keep their index";
             }},
            {"\"ORVA Magic color\" as an int is off", VX_True_Color, false,
             [](Contract_Chain& c) {
                 c.establish();
                 c.plugin->option_table.add(
                         VX_Option("ORVA Magic color", VX_Option_Enum::local, std::int32_t{1}));
                 c.draw_index8(VX_Rendition(), {0, 0, 0.0f}, 4, {245, 10, 245, 10});
                 ASSERT_EQ(c.downstream.calls.size(), 1u) << "the image forwarded whole";
                 EXPECT_EQ(c.downstream.calls[0].pixels,
                           (std::vector<std::uint8_t>{245, 10, 245, 10}));
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Contract_Chain chain(c.system, c.publish);
        c.set_and_check(chain);
    }
}

// The owner's "Color System" says only whether the inverse palette is built at establishment;
// the routes follow the colour system of the renderer's current renderer options.
TEST_F(Host_Contract, routes_follow_the_renderers_colour_system_not_the_owners) {
    Contract_Chain chain(VX_True_Color, true);
    chain.owner.option_table.add(VX_Option("Color System", VX_Option_Enum::local, VX_Mapped_Color));
    chain.establish();
    EXPECT_TRUE(state_of(*chain.plugin).inverse_ready);
    EXPECT_EQ(chain.plugin->action_table[A::Draw_DCI_RGB32_Image].function,
              vx_action_function<A::Draw_DCI_RGB32_Image>(&Renderer::draw_rgb32_buffered));
    EXPECT_EQ(chain.plugin->action_table[A::Draw_DCI_Index8_Image].function,
              vx_action_function<A::Draw_DCI_Index8_Image>(&Renderer::draw_index8_forwarded));
}

// Before its first establishment the renderer's actions 97 and 101 are the downstream's, and an
// early stop leaves them so: images reach the downstream as they came, neither transparent
// pixels dropped nor hatch drawn.
TEST_F(Host_Contract, a_first_establishment_that_stops_early_leaves_images_unfiltered) {
    Contract_Chain chain(VX_Mapped_Color, true);
    chain.establish_with("Magic Color", std::int32_t{300});
    EXPECT_FALSE(routed_to_plugin(*chain.plugin, A::Draw_DCI_Index8_Image));
    EXPECT_FALSE(routed_to_plugin(*chain.plugin, A::Draw_DCI_RGB32_Image));
    VX_Rendition hatched;
    hatched.draw_mode = 1;
    const std::vector<std::uint8_t> pixels(32, 245);
    chain.draw_index8(hatched, {0, 0, 0.0f}, 32, pixels);
    ASSERT_EQ(chain.downstream.calls.size(), 1u);
    EXPECT_EQ(chain.downstream.calls[0].pixels, pixels) << "filtered after all";
    EXPECT_FALSE(state_of(*chain.plugin).color_buffer);
}

// "Use Mask" off: the colour-buffer writers ignore the clip region, while forwarded runs carry
// the rendition, and a downstream that clips (as the stand-in's framebuffer does) clips them.
TEST_F(Host_Contract, without_use_mask_the_colour_buffer_is_written_unclipped) {
    const VX_Contour_Set region = contour_set({{{2, 2, 0}, {30, 3, 0}, {4, 22, 0}}});
    for (const bool publish : {true, false}) {
        SCOPED_TRACE(publish ? "colour buffer published" : "runs forwarded");
        Window_Chain chain({.width = 32, .height = 24, .publish_color_buffer = publish});
        ASSERT_TRUE(chain.make_plugin());
        chain.ask_for(false, 245);
        chain.plugin().establish_all();
        EXPECT_FALSE(state_of(chain.plugin()).mask_cache);
        const VX_Image_Data& pixels = chain.pixels();
        for (std::int32_t y = 0; y < 24; ++y)
            std::memset(pixels.rows[y], 0, 32 * 4);
        const std::vector<VX_RGB32> image(32 * 24, VX_RGB32{200, 90, 40, 255});
        VX_Rendition rendition;
        rendition.clip_region = region;
        chain.draw(rendition, {0, 23, 0.0f}, {31, 0, 0.0f}, 32 * 4,
                   reinterpret_cast<const std::uint8_t*>(image.data()), true);
        EXPECT_EQ(pixels.rows[10][5 * 4], 200) << "inside the region";
        EXPECT_EQ(pixels.rows[20][28 * 4], publish ? 200 : 0) << "outside the region";
    }
}

// The renderer writes into the buffer the last establishment took, holding a count of it, until
// an establishment takes another: a downstream that replaces its buffer must have the renderer
// established again.
TEST_F(Host_Contract, the_colour_buffer_is_the_one_the_last_establishment_took) {
    Contract_Chain chain(VX_Mapped_Color, true);
    chain.establish();
    VX_Shared_Image replacement(32, 24, VX_Image_Format_Index8, 0, nullptr, false);
    chain.publish_buffer(replacement.get());
    const std::vector<std::uint8_t> pixels(4, 9);
    chain.draw_index8(VX_Rendition(), {0, 0, 0.0f}, 4, pixels);
    EXPECT_EQ(chain.buffer->rows[0][0], 9);
    EXPECT_EQ(replacement->rows[0][0], 0);
    chain.establish();
    chain.draw_index8(VX_Rendition(), {0, 1, 0.0f}, 4, pixels);
    EXPECT_EQ(replacement->rows[1][0], 9);
    EXPECT_EQ(chain.buffer->rows[1][0], 0);
}

// Source pixels inside the colour buffer are read while rows are stored, so the picture is not
// defined, but every store stays within the image's rectangle and every read within its rows.
TEST_F(Host_Contract, a_source_inside_the_colour_buffer_stores_only_within_the_image) {
    for (const bool hatched : {false, true}) {
        SCOPED_TRACE(hatched ? "hatched" : "plain");
        Contract_Chain chain(VX_True_Color, true);
        chain.establish();
        VX_Image_Data& buffer = *chain.buffer;
        for (std::int32_t y = 0; y < 24; ++y)
            for (std::int32_t j = 0; j < 32 * 4; ++j)
                buffer.rows[y][j] = static_cast<std::uint8_t>((y * 7 + j) | 1);
        std::vector<std::vector<std::uint8_t>> before;
        for (std::int32_t y = 0; y < 24; ++y)
            before.emplace_back(buffer.rows[y], buffer.rows[y] + 32 * 4);
        // The image's rows are buffer rows 12 down to 5, columns 3 to 12, drawn over rows 15
        // down to 8 at columns 5 to 14: source and target overlap.
        const std::ptrdiff_t step = buffer.rows[0] - buffer.rows[1];
        VX_Rendition rendition;
        rendition.draw_mode = hatched ? 1 : VX_Rendition::plain_draw_mode;
        const VX_DCI_Point start{5, 15, 0.0f}, end{14, 8, 0.0f};
        vx_call_action<A::Draw_DCI_RGB32_Image>(
                *chain.plugin, &rendition, &start, &end, static_cast<std::int32_t>(step),
                reinterpret_cast<const VX_RGB32*>(buffer.rows[12] + 3 * 4), VX_Run_Channel_Count,
                &VX_Run_Packing);
        for (std::int32_t y = 0; y < 24; ++y)
            for (std::int32_t x = 0; x < 32; ++x) {
                if (x >= 5 && x <= 14 && y >= 8 && y <= 15)
                    continue;
                ASSERT_EQ(std::memcmp(buffer.rows[y] + x * 4, before[y].data() + x * 4, 4), 0)
                        << "stored outside the image at " << x << ", " << y;
            }
    }
}

} // namespace
