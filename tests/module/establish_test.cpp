/*
 * Checks what an image filter renderer's establish() leaves behind: which function each image
 * action is routed to, and which colour buffer, inverse palette and mask cache the renderer holds.
 * A fixture supplies an owner with a palette, a downstream renderer and a shared colour buffer.
 * Each test requests options, carries them into the current options, establishes, and then
 * inspects the action table and renderer state or draws an image through it. Several tests
 * establish a second time after changing one input, since what survives from the earlier run is
 * part of the contract. Reference counts are compared throughout, because buffers, palettes and
 * caches are shared between option tables and renderers.
 */
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/contract/vl_standard.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/renderer_state.h"

namespace {

namespace A = VX_Actions;
using Renderer = Image_Filter_Renderer;

// The two bodies are empty because the tests only store and compare their addresses in action
// entries.
void downstream_action() {}
void earlier_action() {}

// Published names a real image, null adds the option with a null pointer, and absent adds no
// option. The last two are expected to give the same routing.
enum class Buffer { published, absent, null };

const char* buffer_name(Buffer buffer) {
    switch (buffer) {
    case Buffer::published:
        return "published";
    case Buffer::absent:
        return "absent";
    case Buffer::null:
        return "null";
    }
    // Reached only by a value outside the three enumerators; it gives every path a return value.
    return "?";
}

// Sets up the surroundings of a renderer but neither builds nor establishes one, so a test can
// plant state in between. Renderers and downstreams made as locals in a test are gone before the
// fixture's owner and buffer are destroyed.
class Establishment : public Host_Test {
protected:
    // The owner's palette is a grey ramp: entry k is (k, k, k).
    Establishment() : palette_(grey_ramp()) {
        // The cast makes the option hold the palette as a counted object, so the owner's table
        // keeps it alive while palette_ is just a plain pointer to it.
        owner_.option_table.add(VX_Option("Palette", VX_Option_Enum::local,
                                          static_cast<VX_Counted_Object*>(palette_)));
    }

    // The defaults describe the plainest case: true colour, no buffer option, no interception and
    // no masking. The magic colour 245 lies within 0 to 255, so a mapped-colour test that leaves
    // it alone does not stop early.
    struct Setup {
        VX_Color_System color_system = VX_True_Color;
        Buffer buffer = Buffer::absent;
        std::int32_t magic_color = 245;
        bool intercept_textures = false;
        bool use_mask = false;
    };

    // A downstream of the given colour system and window, whose actions 30 to 33 carry a
    // function of its own so that untouched entries can be told apart.
    std::unique_ptr<VX_Renderer_Data> make_downstream(const Setup& setup) {
        VX_Renderer_Options options;
        options.set_color_system(setup.color_system);
        options.set_window_size({64, 48});
        auto downstream = std::make_unique<VX_Renderer_Data>(&owner_, options);
        // The loop relies on the four textured polytriangle actions having consecutive numbers.
        // User word 5 differs from the 0 of entries the renderer routes to itself, so the two
        // kinds cannot be confused.
        for (std::int32_t action = A::Draw_2D_Textured_Polytriangle;
             action <= A::Draw_DCI_Textured_Polytriangle; ++action) {
            downstream->action_table[action] = {downstream.get(), &downstream_action, 5, 1};
        }
        if (setup.buffer == Buffer::published)
            publish(*downstream, buffer_.get());
        // An absent buffer matches neither condition, which leaves the downstream without the
        // option.
        if (setup.buffer == Buffer::null)
            publish(*downstream, nullptr);
        return downstream;
    }

    // Writes to the downstream's current options, where the establishment finds the buffer. The
    // cast to void* stores a bare address, so publishing takes no count on the image. Publishing
    // again under the same name replaces the earlier value.
    static void publish(VX_Renderer_Data& downstream, VX_Image_Data* buffer) {
        downstream.current_option_table.add(
                VX_Option("Color Buffer", VX_Option_Enum::local, static_cast<void*>(buffer)));
    }

    // Returns a renderer that has its options but is not yet established; the caller runs
    // establish() itself, often after planting values that the run must overwrite or leave alone.
    std::unique_ptr<Renderer> make_renderer(VX_Renderer_Data& downstream, const Setup& setup) {
        auto renderer = std::make_unique<Renderer>(&downstream);
        set_requested(*renderer, setup);
        // Brings the requested values into the current options for the first establishment. Later
        // changes go through set_requested() followed by update_current_options().
        renderer->current_option_table.take_values(renderer->option_table);
        return renderer;
    }

    // Changes the requested options only. On a renderer already in use, update_current_options()
    // has to follow before establish(), or the establishment still works from the previous values.
    static void set_requested(Renderer& renderer, const Setup& setup) {
        VX_Option_Table& table = renderer.option_table;
        table.add(VX_Option("Magic Color", VX_Option_Enum::local, setup.magic_color));
        table.add(VX_Option("Intercept Textures", VX_Option_Enum::local, setup.intercept_textures));
        table.add(VX_Option("Use Mask", VX_Option_Enum::local, setup.use_mask));
    }

    void set_owner_color_system(VX_Color_System system) {
        owner_.option_table.add(VX_Option("Color System", VX_Option_Enum::local, system));
    }

    // The owner's "Palette" now holds `palette` (nullptr: none), as a host replaces it.
    void set_owner_palette(VX_Palette_Data* palette) {
        VX_Option* option = find_option(owner_.option_table, "Palette");
        // A failed assertion here returns from this helper only, not from the test that called it.
        ASSERT_NE(option, nullptr);
        // The option lets go of its former palette here, and palette_ is not updated, so it must
        // not be followed after this call.
        option->set(VX_Option_Value_Handle(
                            new VX_Option_Value(static_cast<VX_Counted_Object*>(palette)))
                            .get());
    }

    // On this ramp the inverse of index k is entry 255 - k: index 0 gives 255 and index 10 gives
    // 245. The palette is returned without a holder, so the caller has to hand it to an option.
    static VX_Palette_Data* grey_ramp() {
        auto* palette = new VX_Palette_Data();
        for (int k = 0; k < 256; ++k) {
            const auto v = static_cast<std::uint8_t>(k);
            palette->entries[k].color = {v, v, v, 255};
        }
        return palette;
    }

    // The grey ramp with entry 245 made black: the inverse colour of index 10, (245, 245, 245),
    // is entry 245 of the ramp and entry 244 of this one. Made anew, since the owner's ramp is
    // gone once its option lets go of it.
    static VX_Palette_Data* ramp_with_245_black() {
        VX_Palette_Data* palette = grey_ramp();
        // Entries 244 and 246 are now equally close to grey 245, one step away on each side. The
        // tests expect 244, so they also fix that the lower index wins a tie.
        palette->entries[245].color = {0, 0, 0, 255};
        return palette;
    }

    // The indices other than 10 that a hatched image of index 10 everywhere sends downstream:
    // those of its hatch pixels, the inverse of 10 in the palette the renderer holds.
    static std::set<std::uint8_t> hatch_values(Renderer& renderer, Recording_Renderer& downstream) {
        const std::vector<std::uint8_t> pixels(32 * 32, 10);
        // Drops the calls of earlier drawings, so that the set built below describes this image
        // alone.
        downstream.calls.clear();
        VX_Rendition rendition;
        rendition.draw_mode = 1;
        // Both corners belong to the image: 0 to 31 makes 32 columns and 32 rows, which matches
        // the 32 * 32 pixels.
        const VX_DCI_Point start{0, 31, 0.0f}, end{31, 0, 0.0f};
        // Goes through the action rather than a named method, so the routine chosen by the last
        // establishment is the one that runs.
        vx_call_action<A::Draw_DCI_Index8_Image>(renderer, &rendition, &start, &end, 32,
                                                 pixels.data());
        std::set<std::uint8_t> values;
        for (const Recorded_Call& call : downstream.calls)
            values.insert(call.pixels.begin(), call.pixels.end());
        // Index 10 is the image's own colour, so what remains comes from the hatch. An image sent
        // on without its hatch would give an empty set and fail the comparison with 245 or 244.
        values.erase(10);
        return values;
    }

    // Declared before the buffer and so destroyed after it. Downstream renderers are constructed
    // with this owner's address and must not outlive it.
    VX_Owner owner_;
    VX_Palette_Data* palette_; // held by the owner's option, and gone once it lets go
    // The same size as the 64 by 48 window of the downstreams. This handle accounts for one count,
    // so a count of 2 means that a renderer has adopted the image.
    VX_Shared_Image buffer_{64, 48, VX_Image_Format_RGB32, 0, nullptr, false};
};

// Checks that an action leads to the renderer itself. The action number is a template argument so
// that the compiler checks the function against that action's signature before it is converted to
// the common form stored in the table.
template <std::int32_t Action>
void expect_routed(const Renderer& renderer, VX_Action_Function_Of<Action> function) {
    SCOPED_TRACE("action " + std::to_string(Action));
    const VX_Action_Entry& entry = renderer.action_table[Action];
    EXPECT_EQ(entry.receiver, &renderer);
    EXPECT_EQ(entry.function, vx_action_function<Action>(function));
    EXPECT_EQ(entry.user_word, 0);
    EXPECT_EQ(entry.present, 1);
}

// Compares an entry with raw values, for entries the renderer did not route to its own functions.
// The receiver may be null, as it is in the planted entries.
void expect_entry(const VX_Action_Entry& entry,
                  const VX_Renderer_Data* receiver,
                  VX_Action_Function function,
                  std::int32_t user_word) {
    EXPECT_EQ(entry.receiver, receiver);
    EXPECT_EQ(entry.function, function);
    EXPECT_EQ(entry.user_word, user_word);
    EXPECT_EQ(entry.present, 1);
}

TEST_F(Establishment, routes_every_image_action_by_colour_system_buffer_and_magic_colour) {
    for (VX_Color_System system : {VX_True_Color, VX_Mapped_Color}) {
        for (Buffer buffer : {Buffer::published, Buffer::absent, Buffer::null}) {
            // The values sit on both sides of each limit: 0 and 255 are the last ones accepted in
            // mapped colour, -1 and 256 the first ones refused.
            for (std::int32_t magic : {0, 255, -1, 256}) {
                for (bool intercept : {false, true}) {
                    SCOPED_TRACE(std::string(system == VX_Mapped_Color ? "mapped" : "true") +
                                 " colour, buffer " + buffer_name(buffer) + ", magic " +
                                 std::to_string(magic) + (intercept ? ", intercepting" : ""));
                    const Setup setup{system, buffer, magic, intercept, false};
                    set_owner_color_system(system);
                    auto downstream = make_downstream(setup);
                    auto renderer = make_renderer(*downstream, setup);
                    // What an earlier establishment might have left in the entries that an
                    // early stop must not touch.
                    renderer->action_table[A::Draw_DCI_RGB32_Image] = {nullptr, &earlier_action, 9,
                                                                       1};
                    renderer->action_table[A::Draw_DCI_Index8_Image] = {nullptr, &earlier_action, 9,
                                                                        1};
                    // A width no real window has, so an early stop shows by the value still being
                    // there afterwards.
                    state_of(*renderer).window_width = -7;

                    // An early stop is not reported as an error: the result is 0 in all 48
                    // combinations.
                    EXPECT_EQ(renderer->establish(), 0);

                    // These six are expected even when the establishment stops early, so their
                    // routing has to come before the check of the magic colour.
                    expect_routed<A::Draw_2D_Image>(*renderer, &VL_Standard_Draw_2D_Image);
                    expect_routed<A::Draw_DC_Image>(*renderer, &VL_Standard_Draw_DC_Image);
                    expect_routed<A::Draw_2DI_Image>(*renderer, &VL_Standard_Draw_2DI_Image);
                    expect_routed<A::Draw_DCI_Image>(*renderer, &VL_Standard_Draw_DCI_Image);
                    expect_routed<A::Draw_DC_RGB32_Image>(*renderer,
                                                          &VL_Standard_Draw_DC_RGB32_Image);
                    expect_routed<A::Draw_DC_Index8_Image>(*renderer,
                                                           &VL_Standard_Draw_DC_Index8_Image);
                    if (intercept) {
                        expect_routed<A::Draw_2D_Textured_Polytriangle>(
                                *renderer, &VL_Standard_Draw_2D_Textured_Polytriangle);
                        expect_routed<A::Draw_DC_Textured_Polytriangle>(
                                *renderer, &VL_Standard_Draw_DC_Textured_Polytriangle);
                        expect_routed<A::Draw_2DI_Textured_Polytriangle>(
                                *renderer, &VL_Standard_Draw_2DI_Textured_Polytriangle);
                        expect_routed<A::Draw_DCI_Textured_Polytriangle>(
                                *renderer, &VL_Standard_Draw_DCI_Textured_Polytriangle);
                    } else {
                        // Without interception the renderer's entries still show the downstream's
                        // receiver, function and user word 5, as they were before establish().
                        for (std::int32_t action = A::Draw_2D_Textured_Polytriangle;
                             action <= A::Draw_DCI_Textured_Polytriangle; ++action) {
                            expect_entry(renderer->action_table[action], downstream.get(),
                                         &downstream_action, 5);
                        }
                    }

                    const bool published = buffer == Buffer::published;
                    // The range matters in mapped colour only; in true colour a magic colour of -1
                    // or 256 goes through like any other.
                    const bool stopped = system == VX_Mapped_Color && (magic < 0 || magic > 255);
                    // Holds for stopped runs as well, so the inverse palette has to be built
                    // before the range check.
                    EXPECT_EQ(state_of(*renderer).inverse_ready, system == VX_Mapped_Color);
                    // Mapped colour stores the value before judging it, so even 256 ends up in the
                    // state. True colour does not read the option and leaves the index at 245.
                    EXPECT_EQ(state_of(*renderer).magic_color_index,
                              system == VX_Mapped_Color ? magic : 245);
                    if (stopped) {
                        expect_entry(renderer->action_table[A::Draw_DCI_RGB32_Image], nullptr,
                                     &earlier_action, 9);
                        expect_entry(renderer->action_table[A::Draw_DCI_Index8_Image], nullptr,
                                     &earlier_action, 9);
                        EXPECT_EQ(state_of(*renderer).window_width, -7);
                        EXPECT_FALSE(state_of(*renderer).color_buffer);
                    } else if (system != VX_Mapped_Color) {
                        expect_routed<A::Draw_DCI_Index8_Image>(*renderer,
                                                                &Renderer::draw_index8_forwarded);
                        expect_routed<A::Draw_DCI_RGB32_Image>(
                                *renderer, published ? &Renderer::draw_rgb32_buffered
                                                     : &Renderer::draw_rgb32_forwarded);
                    } else {
                        expect_routed<A::Draw_DCI_RGB32_Image>(*renderer,
                                                               &VL_Standard_Draw_DCI_RGB32_Image);
                        expect_routed<A::Draw_DCI_Index8_Image>(
                                *renderer, published ? &Renderer::draw_index8_buffered
                                                     : &Renderer::draw_index8_forwarded);
                    }
                    if (!stopped) {
                        EXPECT_EQ(state_of(*renderer).window_width, 64);
                        EXPECT_EQ(state_of(*renderer).window_height, 48);
                        EXPECT_EQ(state_of(*renderer).color_buffer.get(),
                                  published ? buffer_.get() : nullptr);
                        // One count is the fixture's handle, the other the renderer's. The buffer
                        // is shared by all the combinations, so a renderer that failed to give its
                        // count back would make a later one read 3.
                        EXPECT_EQ(buffer_->reference_count, published ? 2 : 1);
                    }
                    EXPECT_FALSE(state_of(*renderer).mask_cache);
                }
            }
        }
    }
}

TEST_F(Establishment, keeps_what_it_does_not_set_from_the_establishment_before) {
    set_owner_color_system(VX_True_Color);
    Setup setup;
    setup.buffer = Buffer::published;
    setup.intercept_textures = true;
    auto downstream = make_downstream(setup);
    auto renderer = make_renderer(*downstream, setup);
    renderer->establish();

    // The downstream stops publishing and textures are no longer intercepted.
    downstream->current_option_table.add(
            VX_Option("Color Buffer", VX_Option_Enum::local, static_cast<void*>(nullptr)));
    setup.intercept_textures = false;
    set_requested(*renderer, setup);
    // Carries the changed requests into the current options; without it the second establishment
    // would still see interception switched on.
    renderer->update_current_options();
    renderer->establish();

    // Switching interception off does not restore the downstream's entries: establish() sets these
    // routes when asked and otherwise leaves them alone.
    expect_routed<A::Draw_DCI_Textured_Polytriangle>(*renderer,
                                                     &VL_Standard_Draw_DCI_Textured_Polytriangle);
    expect_routed<A::Draw_DCI_RGB32_Image>(*renderer, &Renderer::draw_rgb32_forwarded);
    EXPECT_EQ(state_of(*renderer).color_buffer.get(), buffer_.get())
            << "kept, though no longer drawn into";
    EXPECT_EQ(buffer_->reference_count, 2);
}

// The "Color Buffer" option names an image by a plain pointer. Only an image that some handle
// other than the renderer's holds is written into; the renderer never releases a count it did
// not take, so an image its owner keeps by a plain pointer outlives the renderer.
TEST_F(Establishment, adopts_only_a_colour_buffer_that_a_handle_holds) {
    for (const VX_Color_System system : {VX_True_Color, VX_Mapped_Color}) {
        SCOPED_TRACE(system == VX_Mapped_Color ? "mapped colour" : "true colour");
        set_owner_color_system(system);
        Setup setup;
        setup.color_system = system;
        // Looks at the one action whose route depends on the buffer: RGB32 images in true colour,
        // indexed images in mapped colour.
        const auto expect_buffered = [&](const Renderer& renderer, bool buffered) {
            if (system == VX_True_Color)
                expect_routed<A::Draw_DCI_RGB32_Image>(renderer,
                                                       buffered ? &Renderer::draw_rgb32_buffered
                                                                : &Renderer::draw_rgb32_forwarded);
            else
                expect_routed<A::Draw_DCI_Index8_Image>(
                        renderer, buffered ? &Renderer::draw_index8_buffered
                                           : &Renderer::draw_index8_forwarded);
        };
        {
            SCOPED_TRACE("held by no handle");
            auto* unheld = new VX_Image_Data(64, 48, VX_Image_Format_RGB32, nullptr);
            auto downstream = make_downstream(setup);
            publish(*downstream, unheld);
            auto renderer = make_renderer(*downstream, setup);
            renderer->establish();
            // The second run would take the image for a held one if the first had left a count on
            // it.
            renderer->establish();
            expect_buffered(*renderer, false);
            EXPECT_FALSE(state_of(*renderer).color_buffer);
            renderer.reset();
            // Reading the count after the renderer is gone shows that the image was neither
            // deleted nor given an unmatched release.
            EXPECT_EQ(unheld->reference_count, 0);
            delete unheld; // its owner's to delete, and still there to be deleted
        }
        {
            SCOPED_TRACE("held, then losing its last holder");
            VX_Shared_Image held(64, 48, VX_Image_Format_RGB32, 0, nullptr, false);
            auto downstream = make_downstream(setup);
            publish(*downstream, held.get());
            auto renderer = make_renderer(*downstream, setup);
            renderer->establish();
            expect_buffered(*renderer, true);
            EXPECT_EQ(state_of(*renderer).color_buffer.get(), held.get());
            EXPECT_EQ(held->reference_count, 2);
            renderer->establish();
            EXPECT_EQ(held->reference_count, 2) << "adopting the same buffer again";

            // The owner lets go; only the renderer's count keeps the image, which is no
            // longer anyone's colour buffer.
            const VX_Image_Data* image = held.get();
            held.release();
            renderer->establish();
            // The count is still 1, but it is the renderer's own, so a test for a count above zero
            // would wrongly accept the image.
            expect_buffered(*renderer, false);
            EXPECT_EQ(state_of(*renderer).color_buffer.get(), image)
                    << "kept, as when none is published";
            EXPECT_EQ(image->reference_count, 1);
        }
    }
}

// An establishment that stops early at an out-of-range "Magic Color" leaves actions 97 and 101,
// the colour buffer, the window size and the cache as they were, but "Use Mask" switched on in
// it is heeded: with no cache bound, a clipped image is handed on, not drawn unclipped.
TEST_F(Establishment, an_early_stop_hands_clipped_images_on_when_masking_is_asked_for) {
    set_owner_color_system(VX_Mapped_Color);
    VX_Renderer_Options options;
    options.set_color_system(VX_Mapped_Color);
    options.set_window_size({64, 48});
    Recording_Renderer downstream(&owner_, options);
    VX_Shared_Image buffer(64, 48, VX_Image_Format_Index8, 0, nullptr, false);
    publish(downstream, buffer.get());
    Setup setup;
    setup.color_system = VX_Mapped_Color;
    auto renderer = make_renderer(downstream, setup);
    renderer->establish();
    // Needed for the rest of the test: the second establishment must start with a route that draws
    // into the buffer.
    expect_routed<A::Draw_DCI_Index8_Image>(*renderer, &Renderer::draw_index8_buffered);

    setup.use_mask = true;
    // Above 255, so the next establishment stops before it reaches the buffer, the window size and
    // the cache.
    setup.magic_color = 300;
    set_requested(*renderer, setup);
    renderer->update_current_options();
    renderer->establish();
    expect_routed<A::Draw_DCI_Index8_Image>(*renderer, &Renderer::draw_index8_buffered);
    EXPECT_EQ(state_of(*renderer).color_buffer.get(), buffer.get());
    EXPECT_FALSE(state_of(*renderer).mask_cache);
    EXPECT_EQ(state_of(*renderer).magic_color_index, 300);

    VX_Rendition rendition;
    // The triangle overlaps the 16 by 16 image, so a drawing into the buffer would leave marks
    // whether it was clipped or not. Index 7 stands out against the zeros the buffer starts with.
    rendition.clip_region = contour_set({{{2, 2, 0}, {20, 4, 0}, {6, 30, 0}}});
    const std::vector<std::uint8_t> pixels(16 * 16, 7);
    const VX_DCI_Point start{0, 15, 0.0f}, end{15, 0, 0.0f};
    vx_call_action<A::Draw_DCI_Index8_Image>(*renderer, &rendition, &start, &end, 16,
                                             pixels.data());
    for (std::int32_t y = 0; y < 48; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(buffer->rows[y][x], 0) << "drawn into the buffer at " << x << ", " << y;
    EXPECT_FALSE(downstream.calls.empty()) << "the image was to be handed on";

    // Back in range, the next establishment goes all the way and binds a cache.
    setup.magic_color = 245;
    set_requested(*renderer, setup);
    renderer->update_current_options();
    renderer->establish();
    EXPECT_EQ(state_of(*renderer).magic_color_index, 245);
    EXPECT_TRUE(state_of(*renderer).mask_cache);
}

TEST_F(Establishment, set_action_marks_a_missing_function_absent_and_keeps_the_rest) {
    set_owner_color_system(VX_True_Color);
    auto downstream = make_downstream({});
    auto renderer = make_renderer(*downstream, {});
    renderer->set_action(A::Draw_2D_Image, &downstream_action, 3);
    expect_entry(renderer->action_table[A::Draw_2D_Image], renderer.get(), &downstream_action, 3);
    // A null function clears the present mark and nothing else; the function and user word 3 from
    // the call before stay in the entry.
    renderer->set_action(A::Draw_2D_Image, nullptr, 0);
    const VX_Action_Entry& entry = renderer->action_table[A::Draw_2D_Image];
    EXPECT_EQ(entry.present, 0);
    EXPECT_EQ(entry.function, &downstream_action);
    EXPECT_EQ(entry.user_word, 3);
    // The numbers just below and just above the table's range. No expectation follows, so the
    // calls are only required to return.
    renderer->set_action(-1, &downstream_action, 0);
    renderer->set_action(VX_Action_Count, &downstream_action, 0);
}

TEST_F(Establishment, rebuilds_the_inverse_palette_each_time_in_mapped_colour) {
    set_owner_color_system(VX_Mapped_Color);
    Setup setup;
    setup.color_system = VX_Mapped_Color;
    auto downstream = make_downstream(setup);
    auto renderer = make_renderer(*downstream, setup);
    renderer->establish();
    EXPECT_EQ(state_of(*renderer).inverse_index[0], 255);
    EXPECT_EQ(state_of(*renderer).inverse_index[10], 245);
    // Edits the owner's palette in place. The inverse table is already marked ready at this point,
    // so the second establishment must rebuild it regardless of that mark.
    palette_->entries[245].color = {0, 0, 0, 255};
    renderer->establish();
    EXPECT_EQ(state_of(*renderer).inverse_index[10], 244) << "the changed palette takes effect";
}

// Hatch pixels of an indexed image take their colour from the palette in force when they are
// drawn, whichever colour system: here the host replaces the owner's "Palette" between two
// establishments, and the second drawing must take the second palette's inverse.
TEST_F(Establishment, hatch_pixels_follow_a_palette_replaced_between_establishments) {
    for (const VX_Color_System system : {VX_True_Color, VX_Mapped_Color}) {
        SCOPED_TRACE(system == VX_Mapped_Color ? "mapped colour" : "true colour");
        set_owner_color_system(system);
        VX_Renderer_Options options;
        options.set_color_system(system);
        options.set_window_size({64, 48});
        Recording_Renderer downstream(&owner_, options);
        Setup setup;
        setup.color_system = system;
        auto renderer = make_renderer(downstream, setup);

        renderer->establish();
        // In true colour establish() leaves the inverse table not ready, so this first drawing is
        // what builds it. The next establishment therefore has a finished table to discard.
        EXPECT_EQ(hatch_values(*renderer, downstream), std::set<std::uint8_t>{245});
        set_owner_palette(ramp_with_245_black());
        EXPECT_EQ(hatch_values(*renderer, downstream), std::set<std::uint8_t>{245})
                << "the palette is taken at establishment";
        renderer->establish();
        EXPECT_EQ(hatch_values(*renderer, downstream), std::set<std::uint8_t>{244})
                << "the old palette's inverse";
        // Puts a plain ramp back for the next pass of the loop, which again starts by expecting
        // 245.
        set_owner_palette(grey_ramp());
    }
}

// A mapped-colour establishment that finds no palette leaves the table not ready, whatever an
// earlier one built: the next indexed image tries again, and takes the palette that has come
// back since, not the one from before the gap.
TEST_F(Establishment, a_palette_that_comes_back_after_an_establishment_without_one_is_taken) {
    set_owner_color_system(VX_Mapped_Color);
    VX_Renderer_Options options;
    options.set_color_system(VX_Mapped_Color);
    options.set_window_size({64, 48});
    Recording_Renderer downstream(&owner_, options);
    Setup setup;
    setup.color_system = VX_Mapped_Color;
    auto renderer = make_renderer(downstream, setup);

    renderer->establish();
    EXPECT_TRUE(state_of(*renderer).inverse_ready);
    EXPECT_EQ(hatch_values(*renderer, downstream), std::set<std::uint8_t>{245});

    set_owner_palette(nullptr);
    renderer->establish();
    // The first establishment had set this mark, so it must be cleared here rather than merely
    // left unset.
    EXPECT_FALSE(state_of(*renderer).inverse_ready);

    set_owner_palette(ramp_with_245_black());
    // No establishment runs after the palette returns, so the drawing itself has to fetch it. A
    // result of 245 would mean that the table from before the gap was used.
    EXPECT_EQ(hatch_values(*renderer, downstream), std::set<std::uint8_t>{244})
            << "the palette that came back";
    EXPECT_TRUE(state_of(*renderer).inverse_ready);
}

// Works in true colour with no colour buffer, so masking is the one feature switched on. The tests
// share one downstream between several renderers, which exchange caches through their option
// tables.
class Mask_Binding : public Establishment {
protected:
    Mask_Binding() {
        set_owner_color_system(VX_True_Color);
        setup_.use_mask = true;
        downstream_ = make_downstream(setup_);
    }

    // Puts one more mask into the cache, so that a later establishment has something to empty.
    static void add_entry(Mask_Cache& cache) { ASSERT_TRUE(seed_mask(cache, 4, 4)); }

    Setup setup_;
    std::unique_ptr<VX_Renderer_Data> downstream_;
};

TEST_F(Mask_Binding, creates_publishes_and_makes_current_a_cache_when_none_is_named) {
    auto renderer = make_renderer(*downstream_, setup_);
    // The counter runs on from earlier calls, so the tests compare it with a reading taken just
    // before establish().
    const std::int64_t updates = vx_standin::update_current_options_calls();
    renderer->establish();
    ASSERT_TRUE(state_of(*renderer).mask_cache);
    // The renderer is the sole holder; the options name the cache without adding a count.
    EXPECT_EQ(state_of(*renderer).mask_cache->reference_count, 1);
    EXPECT_TRUE(listed_keys(*state_of(*renderer).mask_cache).empty());
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), state_of(*renderer).mask_cache.get());
    EXPECT_EQ(named_cache(state_of(*renderer).current_option_set),
              state_of(*renderer).mask_cache.get());
    // The single update carries the new cache's name from the requested options to the current
    // ones.
    EXPECT_EQ(vx_standin::update_current_options_calls(), updates + 1);
}

TEST_F(Mask_Binding, adopts_and_empties_a_named_cache_for_every_sharer) {
    auto first = make_renderer(*downstream_, setup_);
    first->establish();
    Mask_Cache* shared = state_of(*first).mask_cache.get();
    add_entry(*shared);
    add_entry(*shared);

    // A second renderer whose options came to name the first one's cache.
    auto second = make_renderer(*downstream_, setup_);
    // Copies the name of the cache but not a count on it, so the second renderer has to take its
    // own when it establishes.
    second->current_option_table.inherit(first->current_option_table);
    const std::int64_t updates = vx_standin::update_current_options_calls();
    second->establish();
    EXPECT_EQ(state_of(*second).mask_cache.get(), shared);
    EXPECT_EQ(shared->reference_count, 2);
    EXPECT_TRUE(listed_keys(*shared).empty());
    // An adopted cache is already named in the current options, so nothing is published and no
    // update is needed.
    EXPECT_EQ(vx_standin::update_current_options_calls(), updates);

    add_entry(*shared);
    second->establish();
    EXPECT_EQ(shared->reference_count, 2) << "adopting the held cache again keeps the count";
    EXPECT_TRUE(listed_keys(*shared).empty());
}

TEST_F(Mask_Binding, releases_the_cache_when_masking_is_switched_off) {
    auto renderer = make_renderer(*downstream_, setup_);
    renderer->establish();
    Mask_Cache* published = state_of(*renderer).mask_cache.get();
    setup_.use_mask = false;
    set_requested(*renderer, setup_);
    renderer->update_current_options();
    renderer->establish();
    EXPECT_FALSE(state_of(*renderer).mask_cache);
    // The renderer held the only count, so the cache is gone and this pointer may be compared but
    // not followed.
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), published)
            << "the options are not changed";
}

TEST_F(Mask_Binding, never_adopts_a_cache_that_no_longer_exists) {
    auto first = make_renderer(*downstream_, setup_);
    first->establish();
    auto second = make_renderer(*downstream_, setup_);
    second->current_option_table.inherit(first->current_option_table);
    first.reset(); // the only holder of the published cache: the cache dies with it
    // The name is not null although its cache is dead, so a null check alone could not tell
    // establish() to make a new one.
    ASSERT_NE(named_cache(state_of(*second).current_option_set), nullptr);

    second->establish();
    ASSERT_TRUE(state_of(*second).mask_cache);
    // The new cache is recognised by its count and its name in the options. Its address is not
    // compared with the old one, because the allocator may hand out the same block again.
    EXPECT_EQ(state_of(*second).mask_cache->reference_count, 1);
    EXPECT_EQ(named_cache(state_of(*second).option_set), state_of(*second).mask_cache.get());
}

TEST_F(Mask_Binding, never_takes_a_cache_made_where_the_published_one_died_for_it) {
    vx_standin::reuse_released_blocks(true);
    auto publisher = make_renderer(*downstream_, setup_);
    publisher->establish();
    // Kept for comparison only, as the cache at this address dies together with its publisher.
    const void* address = state_of(*publisher).mask_cache.get();
    auto sharer = make_renderer(*downstream_, setup_);
    sharer->current_option_table.inherit(publisher->current_option_table);
    publisher.reset();
    // An unrelated renderer's new cache lands where the dead one lay.
    auto unrelated = make_renderer(*downstream_, setup_);
    unrelated->establish();
    ASSERT_EQ(state_of(*unrelated).mask_cache.get(), address)
            << "the stand-in was to reuse the block";
    add_entry(*state_of(*unrelated).mask_cache);
    // The sharer's options now name an address where a live cache lies, so looking the address up
    // among the live caches would find the wrong one.
    ASSERT_EQ(named_cache(state_of(*sharer).current_option_set), address);

    sharer->establish();
    ASSERT_TRUE(state_of(*sharer).mask_cache);
    EXPECT_NE(state_of(*sharer).mask_cache.get(), state_of(*unrelated).mask_cache.get());
    EXPECT_EQ(named_cache(state_of(*sharer).option_set), state_of(*sharer).mask_cache.get());
    EXPECT_EQ(state_of(*unrelated).mask_cache->reference_count, 1);
    // Adoption empties a cache, so the one seeded entry still being there shows that the sharer
    // left this cache alone.
    EXPECT_EQ(listed_keys(*state_of(*unrelated).mask_cache).size(), 1u)
            << "the unrelated cache was emptied";
}

TEST_F(Mask_Binding, stays_unmasked_when_no_cache_can_be_made) {
    auto renderer = make_renderer(*downstream_, setup_);
    // Set after the renderer is built, so that the failure strikes the allocation of the cache
    // inside establish().
    vx_standin::fail_allocation_after(0);
    EXPECT_EQ(renderer->establish(), 0);
    EXPECT_FALSE(state_of(*renderer).mask_cache);
    EXPECT_EQ(named_cache(state_of(*renderer).option_set), nullptr);
    // The missing cache does not cut the establishment short: the image actions are still routed
    // as they are without masking.
    expect_routed<A::Draw_DCI_RGB32_Image>(*renderer, &Renderer::draw_rgb32_forwarded);
}

} // namespace
