/*
 * Turns fuzz bytes into a few establishments of one image filter renderer and checks each one.
 * sequence builds a Chain, changes options, colour system, published buffer and mask cache sharing
 * as the bytes say, and establishes the plug-in, sometimes with a host allocation due to fail. It
 * carries the expected routes from step to step, because an establishment may leave them as they
 * were. draw_and_check then sends one image and compares both colour buffers and the recorded
 * downstream calls with the reference writers. An empty string means agreement; the first other
 * one ends the sequence, with the establishment's number in front.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "host/contract/vl_standard.h"
#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/owner_options.h"
#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "module/image_filter_renderer.h"
#include "tests/support/fuzz_cases.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/guarded_image.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/reference_writers.h"

namespace {

namespace A = VX_Actions;

// The one way this body makes the host fail: the allocation after the next `allocations` ones
// answers null. Negative clears a pending failure.
void fail_host_allocation_after(std::int64_t allocations) {
    vx_standin::fail_allocation_after(allocations);
}

// Which handler an image action of the plug-in should reach after the establishments so far.
enum class Route { downstream, forwarded, buffered, mapped_to_index8 };

// The plug-in in front of a recording downstream that publishes (or not) one of two guarded
// colour buffers, and now and then a second plug-in renderer that shares its mask cache.
struct Chain {
    // Members are initialised in the order of their declaration, not of this list, so width,
    // height and owner must stay declared before the downstream and the buffers that use them.
    Chain(std::int32_t window_width, std::int32_t window_height, std::uint32_t seed)
        : width(window_width), height(window_height),
          downstream(&owner, settled(VX_True_Color, window_width, window_height)),
          rgb32_buffer(new Guarded_Image(width, height, VX_Image_Format_RGB32, seed)),
          index8_buffer(new Guarded_Image(width, height, VX_Image_Format_Index8, seed + 1)) {
        // The seed that fills the 32-bit buffer also fills the palette. The values in a braced
        // list are evaluated left to right, so a given seed puts the same draws into the same
        // colour components with any compiler.
        palette = VX_Palette(new VX_Palette_Data);
        Fill_Random random(seed);
        for (VX_Palette_Entry& entry : palette->entries)
            entry.color = {static_cast<std::uint8_t>(random.next()),
                           static_cast<std::uint8_t>(random.next()),
                           static_cast<std::uint8_t>(random.next()), 255};
        set_color_system(VX_True_Color);
    }

    // Static because the constructor calls it while the members are still being initialised.
    static VX_Renderer_Options
    settled(VX_Color_System system, std::int32_t window_width, std::int32_t window_height) {
        VX_Renderer_Options options;
        options.set_color_system(system);
        options.set_window_size({window_width, window_height});
        return options;
    }

    // Owner and downstream must agree on the system, so both change here, and the downstream's
    // requested and current options with them. The published buffer does not follow: until publish
    // is called again, the downstream goes on offering the buffer of the former system, in the
    // other pixel format.
    void set_color_system(VX_Color_System new_system) {
        system = new_system;
        vx_standin::set_owner_colors(owner, system, palette.get());
        downstream.renderer_options = settled(system, width, height);
        downstream.current_renderer_options = downstream.renderer_options;
    }

    // 0: none published yet; 1: the buffer of the colour system; 2: a null pointer; 3: a value
    // of another kind. Once published, the option can only change its value.
    void publish(std::int32_t how) {
        VX_Image_Data* buffer =
                system == VX_Mapped_Color ? index8_buffer.get() : rgb32_buffer.get();
        VX_Option_Table& table = downstream.current_option_table;
        if (how == 1)
            table.add(VX_Option("Color Buffer", VX_Option_Enum::local, static_cast<void*>(buffer)));
        else if (how == 2)
            table.add(
                    VX_Option("Color Buffer", VX_Option_Enum::local, static_cast<void*>(nullptr)));
        else if (how == 3)
            table.add(VX_Option("Color Buffer", VX_Option_Enum::local, std::int32_t{7}));
        // With 0 the table is left alone yet published becomes null, so 0 fits only before the
        // first publication. Null stands for a null pointer and for the value of another kind
        // alike, as neither gives the plug-in a buffer to draw into.
        published = how == 1 ? buffer : nullptr;
    }

    std::int32_t width, height;
    VX_Owner owner;
    VX_Palette palette;
    VX_Color_System system = VX_True_Color;
    Recording_Renderer downstream;
    VX_Handle<Guarded_Image> rgb32_buffer, index8_buffer;
    VX_Image_Data* published = nullptr;
    // Made after the downstream and destroyed before it.
    std::unique_ptr<Image_Filter_Renderer> plugin, sharer;
};

// Adds to the requested options. The checks read current_option_set instead, which is why they
// come after establish_all.
void set_option(Image_Filter_Renderer& renderer, const char* name, std::int32_t value) {
    renderer.option_table.add(VX_Option(name, VX_Option_Enum::local, value));
}
void set_option(Image_Filter_Renderer& renderer, const char* name, bool value) {
    renderer.option_table.add(VX_Option(name, VX_Option_Enum::local, value));
}
// Has a name of its own because a void* given to the two set_option overloads would convert to
// bool and be stored as true instead of as an address. A null cache is stored as a null pointer
// and names none.
void name_cache(Image_Filter_Renderer& renderer, void* cache) {
    renderer.option_table.add(VX_Option("Mask Cache", VX_Option_Enum::local, cache));
}

// The routes an establishment installs for actions 97 and 101: true colour forwards indexed
// images and writes 32-bit ones into a published buffer; mapped colour writes indexed images
// into it and maps 32-bit ones to indexed; an out-of-range magic colour in mapped colour
// leaves both as they were.
void expect_routes(const Chain& chain, std::int32_t magic, Route& rgb32, Route& index8) {
    // A buffer counts whatever its format. After a change from true to mapped colour without a new
    // publication, the 32-bit buffer still gives indexed images the buffered route, and
    // draw_and_check then expects nothing to be written to it.
    const bool buffer = chain.published != nullptr;
    if (chain.system != VX_Mapped_Color) {
        // rgb32 and index8 come in holding the routes of the step before. If true colour with a
        // buffer gave buffered and forwarded, a change to mapped colour with magic colour 256
        // takes neither branch and both stay so.
        index8 = Route::forwarded;
        rgb32 = buffer ? Route::buffered : Route::forwarded;
    } else if (magic >= 0 && magic <= 255) {
        rgb32 = Route::mapped_to_index8;
        index8 = buffer ? Route::buffered : Route::forwarded;
    }
}

// Answers an empty string when the action's entry fits the route. For the downstream route it is
// enough that the plug-in is not the receiver; the other routes fix receiver, function and present
// flag together.
std::string check_route(const Image_Filter_Renderer& plugin, std::int32_t action, Route route) {
    const VX_Action_Entry& entry = plugin.action_table[action];
    VX_Action_Function expected = nullptr;
    // Whatever is not the 32-bit action is taken for the indexed one, so just these two actions
    // may be passed in.
    const bool rgb32 = action == A::Draw_DCI_RGB32_Image;
    switch (route) {
    case Route::downstream:
        return entry.receiver == &plugin ? "action " + std::to_string(action) + " taken over" : "";
    case Route::forwarded:
        expected = rgb32 ? vx_action_function<A::Draw_DCI_RGB32_Image>(
                                   &Image_Filter_Renderer::draw_rgb32_forwarded)
                         : vx_action_function<A::Draw_DCI_Index8_Image>(
                                   &Image_Filter_Renderer::draw_index8_forwarded);
        break;
    case Route::buffered:
        expected = rgb32 ? vx_action_function<A::Draw_DCI_RGB32_Image>(
                                   &Image_Filter_Renderer::draw_rgb32_buffered)
                         : vx_action_function<A::Draw_DCI_Index8_Image>(
                                   &Image_Filter_Renderer::draw_index8_buffered);
        break;
    case Route::mapped_to_index8:
        // No indexed variant is needed, since expect_routes gives this route to 32-bit images
        // alone. The function is the host's standard one, but the receiver must still be the
        // plug-in.
        expected = vx_action_function<A::Draw_DCI_RGB32_Image>(&VL_Standard_Draw_DCI_RGB32_Image);
        break;
    }
    if (entry.receiver != &plugin || entry.function != expected || entry.present != 1)
        return "action " + std::to_string(action) + " not routed as the options ask";
    return "";
}

// Once an establishment intercepts textured triangles, they stay intercepted: later ones
// leave the entries as they are.
bool intercepts_textures(const Image_Filter_Renderer& plugin) {
    const VX_Action_Entry& entry = plugin.action_table[A::Draw_DCI_Textured_Polytriangle];
    return entry.receiver == &plugin &&
           entry.function == vx_action_function<A::Draw_DCI_Textured_Polytriangle>(
                                     &VL_Standard_Draw_DCI_Textured_Polytriangle);
}

// One image through the plug-in's own action 97 or 101, checked against the reference writer
// of the route it takes: the colour buffers change only where the reference writes, and the
// downstream receives exactly the reference's runs.
std::string draw_and_check(Fuzz_Bytes& in, Chain& chain, bool rgb32, Route route) {
    Image_Filter_Renderer& plugin = *chain.plugin;
    const std::int32_t size = rgb32 ? 4 : 1;
    const VX_DCI_Point start{in.int_in(-6, chain.width + 4), in.int_in(-4, chain.height + 6), 0.0f};
    // y grows upwards, so start is the top left corner and end, which is part of the image, the
    // bottom right one. An offset of 0 gives a single column or row; -1 puts end before start and
    // makes the image empty, which the handlers must bear as well.
    const VX_DCI_Point end{start.x + in.int_in(-1, chain.width + 6),
                           start.y - in.int_in(-1, chain.height + 6), 0.0f};
    const std::int32_t columns = std::max(end.x - start.x + 1, 0);
    const std::int32_t rows = std::max(start.y - end.y + 1, 0);
    // Up to three bytes of padding follow each row, so the rows of a 32-bit image need not begin
    // at multiples of four: 5 columns with 2 bytes of padding make 22.
    const std::int32_t row_bytes = columns * size + in.int_in(0, 3);
    const std::uint8_t how = in.byte();
    Fill_Random random(in.take<std::uint32_t>());
    // One byte more than the rows need keeps the vector from being empty, so that data() points at
    // real storage even for an image without columns or rows.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row_bytes * rows + 1));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(random.next());
        // One draw in four asks for transparency. An indexed pixel then takes the magic colour
        // narrowed to a byte, so 256 is written as 0 and -1 as 255.
        const bool transparent = (random.next() & 3) == 0;
        if (transparent && rgb32 && i % 4 == 3)
            pixels[i] = 0;
        else if (transparent && !rgb32)
            pixels[i] = static_cast<std::uint8_t>(plugin.magic_color_index);
    }
    VX_Rendition rendition;
    rendition.draw_mode = (how & 1) != 0 ? 0 : VX_Rendition::plain_draw_mode;
    // Two bits decide on clipping, so three of their four values clip. The corners start up to
    // four pixels outside the buffer and may coincide, which gives regions that are partly outside
    // or have no area.
    if ((how & 6) != 0) {
        const float x = static_cast<float>(in.int_in(-4, chain.width));
        const float y = static_cast<float>(in.int_in(-4, chain.height));
        const VX_Point corners[4] = {{x, y, 0},
                                     {x + static_cast<float>(in.int_in(0, chain.width)), y, 0},
                                     {x + 3, y + static_cast<float>(in.int_in(0, chain.height)), 0},
                                     {x, y + 5, 0}};
        rendition.clip_region = VX_Contour_Set(4, corners, true);
    }

    // Both buffers are copied although the image can go into one at most: the other has to come
    // out unchanged, and that is compared too.
    const Reference_Picture rgb32_before = chain.rgb32_buffer->contents();
    const Reference_Picture index8_before = chain.index8_buffer->contents();
    // Drops what establishments and earlier images left in the recording, so that the counts below
    // concern this image alone.
    chain.downstream.calls.clear();
    if (rgb32) {
        const VX_Packing packing = VX_Run_Packing;
        vx_call_action<A::Draw_DCI_RGB32_Image>(plugin, &rendition, &start, &end, row_bytes,
                                                reinterpret_cast<const VX_RGB32*>(pixels.data()),
                                                VX_Run_Channel_Count, &packing);
    } else {
        vx_call_action<A::Draw_DCI_Index8_Image>(plugin, &rendition, &start, &end, row_bytes,
                                                 pixels.data());
    }

    const bool hatched = rendition.draw_mode != VX_Rendition::plain_draw_mode;
    const Reference_Image image{start, end, row_bytes, pixels.data()};
    std::vector<Recorded_Call> expected_calls;
    Reference_Picture rgb32_expected = rgb32_before, index8_expected = index8_before;
    bool may_stay_unchanged = false;
    if (route == Route::forwarded) {
        expected_calls = reference_forwarded_runs(image, rgb32, hatched, plugin.magic_color_index,
                                                  plugin.inverse_index);
    } else if (route == Route::downstream) {
        // An action that was not taken over reaches the downstream as a single call with the whole
        // image, even an empty one. This lasts while mapped colour and an out-of-range magic
        // colour have held since the first establishment.
        Recorded_Call whole{};
        whole.action = rgb32 ? A::Draw_DCI_RGB32_Image : A::Draw_DCI_Index8_Image;
        whole.start = start;
        whole.end = end;
        whole.row_bytes = row_bytes;
        // Copies the rows without their padding, which is not part of the expected pixels.
        for (std::int32_t k = 0; k < rows; ++k)
            whole.pixels.insert(whole.pixels.end(), pixels.begin() + k * row_bytes,
                                pixels.begin() + k * row_bytes + columns * size);
        expected_calls.push_back(whole);
    } else if (plugin.color_buffer && columns > 0 && rows > 0) {
        // The buffered route. If the plug-in holds no buffer or the image is empty, this branch is
        // passed over and the expectation stays at no downstream call and no changed pixel.
        const VX_Image_Data& buffer = *plugin.color_buffer;
        // Looked up after the draw, when the mask the image was clipped by should stand at the
        // head of the list. Its key has to equal the region's id; otherwise the head belongs to
        // some other region.
        const Mask_Cache_Entry* head = plugin.mask_cache ? plugin.mask_cache->head : nullptr;
        const bool masked = rendition.clip_region && head != nullptr && head->image &&
                            head->key == rendition.clip_region->id;
        // A clipped image with no mask to clip it by is drawn unclipped, or not at all where
        // clipping fails closed.
        may_stay_unchanged =
                rendition.clip_region && !masked && plugin.current_option_set.use_mask();
        Reference_Mask mask;
        // Testing masked first keeps head from being followed when it may be null. The leftmost
        // pixel sits in the highest bit: x = 10 is found in byte 1 under 0x80 >> 2, which is 0x20.
        for (std::int32_t y = 0; masked && y < head->image->height; ++y) {
            mask.emplace_back();
            for (std::int32_t x = 0; x < head->image->width; ++x)
                mask.back().push_back((head->image->rows[y][x >> 3] & (0x80u >> (x & 7))) != 0);
        }
        // Only the part inside the buffer is written; its first pixel keeps its pattern place.
        const std::int32_t x_lo = std::max(start.x, 0), x_hi = std::min(end.x, buffer.width - 1);
        const std::int32_t y_hi = std::min(start.y, buffer.height - 1), y_lo = std::max(end.y, 0);
        Reference_Picture& expected =
                &buffer == chain.rgb32_buffer.get() ? rgb32_expected : index8_expected;
        // A buffer kept from the other colour system has the wrong pixel size for this image, so
        // the expected picture stays as it was.
        const bool own_format =
                buffer.format == (rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8);
        if (own_format && x_lo <= x_hi && y_lo <= y_hi) {
            // Columns and rows of the source to skip. With a buffer 20 high and start at (-3, 22),
            // x_lo is 0 and y_hi 19, so both i0 and k0 are 3, and the part begins three rows and
            // three pixels into the image.
            const std::int32_t i0 = x_lo - start.x, k0 = start.y - y_hi;
            const Reference_Image part{{x_lo, y_hi, 0.0f},
                                       {x_hi, y_lo, 0.0f},
                                       row_bytes,
                                       pixels.data() + k0 * row_bytes + i0 * size};
            reference_buffered_write(expected, part, rgb32, hatched,
                                     {start.x + i0, start.y - k0, 0.0f}, plugin.magic_color_index,
                                     plugin.inverse_index, masked ? &mask : nullptr);
        }
    }

    const std::string what =
            std::string(rgb32 ? "rgb32" : "index8") + " image (" + std::to_string(start.x) + ", " +
            std::to_string(start.y) + ")-(" + std::to_string(end.x) + ", " + std::to_string(end.y) +
            ")" + (hatched ? " hatched" : "") + (rendition.clip_region ? " clipped" : "");
    const std::vector<Recorded_Call>& got = chain.downstream.calls;
    if (got.size() != expected_calls.size())
        return std::to_string(got.size()) + " calls downstream, the reference makes " +
               std::to_string(expected_calls.size()) + ": " + what;
    // The counts are equal by now, so c is a valid index into both lists.
    for (std::size_t c = 0; c < got.size(); ++c)
        if (!same_forwarded_call(got[c], expected_calls[c], &rendition))
            return "downstream call " + std::to_string(c) + " differs from the reference: " + what;
    if (!chain.rgb32_buffer->canaries_intact() || !chain.index8_buffer->canaries_intact())
        return "colour buffer canary broken: " + what;
    const bool as_expected = chain.rgb32_buffer->contents() == rgb32_expected &&
                             chain.index8_buffer->contents() == index8_expected;
    // An unchanged picture is accepted just where clipping had no mask to work with. A partly
    // drawn image matches neither picture and fails.
    const bool unchanged = chain.rgb32_buffer->contents() == rgb32_before &&
                           chain.index8_buffer->contents() == index8_before;
    if (!as_expected && !(may_stay_unchanged && unchanged))
        return "colour buffer differs from the reference: " + what;
    return "";
}

std::string sequence(Fuzz_Bytes& in) {
    Chain chain(in.int_in(1, 40), in.int_in(1, 30), in.take<std::uint32_t>());
    chain.publish(in.int_in(0, 3));
    chain.plugin = std::make_unique<Image_Filter_Renderer>(&chain.downstream);
    // Before the first establishment both image actions still go to the downstream.
    Route rgb32_route = Route::downstream, index8_route = Route::downstream;
    bool intercepted = false;
    const std::int32_t steps = in.int_in(1, 8);
    for (std::int32_t step = 0; step < steps; ++step) {
        Image_Filter_Renderer& plugin = *chain.plugin;
        // Each bit or pair of bits of change selects something to alter, and value supplies the
        // settings, its bits serving several at once. With change 0x09 and value 0x04 the magic
        // colour becomes 0, through index 1 of the list, and the colour system mapped.
        const std::uint8_t change = in.byte();
        const std::uint8_t value = in.byte();
        if ((change & 1) != 0) {
            // The first four lie within 0 to 255, while 256 and -1 are just outside on either
            // side. A value of 16 gives index 4 and so 256.
            const std::int32_t magics[] = {245, 0, 255, value, 256, -1};
            set_option(plugin, "Magic Color", magics[(value >> 2) % std::size(magics)]);
        }
        if ((change & 2) != 0)
            set_option(plugin, "Use Mask", (value & 1) != 0);
        if ((change & 4) != 0)
            set_option(plugin, "Intercept Textures", (value & 2) != 0);
        if ((change & 8) != 0)
            chain.set_color_system((value & 4) != 0 ? VX_Mapped_Color : VX_True_Color);
        if ((change & 0x10) != 0)
            chain.publish(1 + (value >> 3) % 3);
        // The mask cache: a second renderer takes this one's, this one takes the second's,
        // the second goes (and with it, perhaps, the cache this one names), or none is named.
        switch ((change >> 5) & 3) {
        case 1:
            if (!chain.sharer)
                chain.sharer = std::make_unique<Image_Filter_Renderer>(&chain.downstream);
            if (chain.sharer) {
                // The sharer is established here, ahead of the plug-in, and before a failure can
                // be armed, so a failing allocation strikes the plug-in's own establishment.
                set_option(*chain.sharer, "Use Mask", true);
                name_cache(*chain.sharer, plugin.option_set.mask_cache());
                chain.sharer->establish_all();
            }
            break;
        case 2:
            if (chain.sharer)
                name_cache(plugin, chain.sharer->option_set.mask_cache());
            break;
        case 3:
            if ((value & 0x80) != 0)
                chain.sharer.reset();
            else
                name_cache(plugin, nullptr);
            break;
        default:
            break;
        }
        const bool failing = (change & 0x80) != 0 && (value & 0x40) != 0;
        // 0 fails the very next allocation and 7 the eighth. The byte is taken from the input only
        // when a failure is wanted.
        if (failing)
            fail_host_allocation_after(in.byte() % 8);
        plugin.establish_all();
        // The establishment may have made fewer allocations than the countdown; clearing it keeps
        // the failure from striking the drawing or the checks.
        fail_host_allocation_after(-1);

        const std::string where = "establishment " + std::to_string(step) + ": ";
        // Routes and interception are checked after a failed allocation too, so the establishment
        // has to install its handlers without regard to memory. The mask cache check below is the
        // one that is waived.
        expect_routes(chain, plugin.current_option_set.magic_color(), rgb32_route, index8_route);
        intercepted = intercepted || plugin.current_option_set.intercept_textures();
        std::string failure = check_route(plugin, A::Draw_DCI_RGB32_Image, rgb32_route);
        if (failure.empty())
            failure = check_route(plugin, A::Draw_DCI_Index8_Image, index8_route);
        if (failure.empty() && intercepted != intercepts_textures(plugin))
            failure = "textured triangles intercepted against the options";
        const bool stopped_early =
                chain.system == VX_Mapped_Color && (plugin.current_option_set.magic_color() < 0 ||
                                                    plugin.current_option_set.magic_color() > 255);
        if (failure.empty() && !stopped_early && !failing &&
            plugin.current_option_set.use_mask() != static_cast<bool>(plugin.mask_cache))
            failure = "a mask cache held against \"Use Mask\"";
        if (!failure.empty())
            return where + failure;

        // In mapped colour the host's own routine maps 32-bit images; only indexed ones are
        // the plug-in's to check there.
        const bool rgb32 = chain.system != VX_Mapped_Color && (value & 0x20) != 0;
        // The route handed on is the expected one, which check_route has just found installed.
        failure = draw_and_check(in, chain, rgb32, rgb32 ? rgb32_route : index8_route);
        if (!failure.empty())
            return where + failure;
    }
    // The same order the destructor of Chain would follow, the member declared last going first,
    // while the downstream both were built on is still alive.
    chain.sharer.reset();
    chain.plugin.reset();
    return "";
}

} // namespace

std::string establishment_case(const std::uint8_t* data, std::size_t size) {
    return counted(data, size, sequence);
}
