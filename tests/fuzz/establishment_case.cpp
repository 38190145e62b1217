#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/contract/vl_standard.h"
#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/owner_options.h"
#include "host/standin/standin.h"
#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "module/image_filter_renderer.h"
#include "tests/fuzz/fuzz_cases.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/guarded_image.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"

namespace {

namespace A = VX_Actions;

// Which handler an image action of the plug-in should reach after the establishments so far.
enum class Route { downstream, forwarded, buffered, mapped_to_index8 };

// The plug-in in front of a recording downstream that publishes (or not) one of two guarded
// colour buffers, and now and then a second plug-in renderer that shares its mask cache.
struct Chain {
    Chain(std::int32_t window_width, std::int32_t window_height, std::uint32_t seed)
        : width(window_width), height(window_height),
          downstream(&owner, settled(VX_True_Color, window_width, window_height)),
          rgb32_buffer(new Guarded_Image(width, height, VX_Image_Format_RGB32, seed)),
          index8_buffer(new Guarded_Image(width, height, VX_Image_Format_Index8, seed + 1)) {
        palette = VX_Palette(new VX_Palette_Data);
        Fill_Random random(seed);
        for (VX_Palette_Entry& entry : palette->entries)
            entry.color = {static_cast<std::uint8_t>(random.next()),
                           static_cast<std::uint8_t>(random.next()),
                           static_cast<std::uint8_t>(random.next()), 255};
        set_color_system(VX_True_Color);
    }

    static VX_Renderer_Options
    settled(VX_Color_System system, std::int32_t window_width, std::int32_t window_height) {
        VX_Renderer_Options options;
        options.set_color_system(system);
        options.set_window_size({window_width, window_height});
        return options;
    }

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

void set_option(Image_Filter_Renderer& renderer, const char* name, std::int32_t value) {
    renderer.option_table.add(VX_Option(name, VX_Option_Enum::local, value));
}
void set_option(Image_Filter_Renderer& renderer, const char* name, bool value) {
    renderer.option_table.add(VX_Option(name, VX_Option_Enum::local, value));
}
void name_cache(Image_Filter_Renderer& renderer, void* cache) {
    renderer.option_table.add(VX_Option("Mask Cache", VX_Option_Enum::local, cache));
}

// The routes an establishment installs for actions 97 and 101: true colour forwards indexed
// images and writes 32-bit ones into a published buffer; mapped colour writes indexed images
// into it and maps 32-bit ones to indexed; an out-of-range magic colour in mapped colour
// leaves both as they were.
void expect_routes(const Chain& chain, std::int32_t magic, Route& rgb32, Route& index8) {
    const bool buffer = chain.published != nullptr;
    if (chain.system != VX_Mapped_Color) {
        index8 = Route::forwarded;
        rgb32 = buffer ? Route::buffered : Route::forwarded;
    } else if (magic >= 0 && magic <= 255) {
        rgb32 = Route::mapped_to_index8;
        index8 = buffer ? Route::buffered : Route::forwarded;
    }
}

std::string check_route(const Image_Filter_Renderer& plugin, std::int32_t action, Route route) {
    const VX_Action_Entry& entry = plugin.action_table[action];
    VX_Action_Function expected = nullptr;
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

// An image and the rendition it is drawn with.
struct Image_Case {
    bool rgb32;
    VX_DCI_Point start, end;
    std::int32_t columns, rows, row_bytes;
    std::vector<std::uint8_t> pixels;
    VX_Rendition rendition;

    bool hatched() const { return rendition.draw_mode != VX_Rendition::plain_draw_mode; }
    std::string what() const {
        return std::string(rgb32 ? "rgb32" : "index8") + " image (" + std::to_string(start.x) +
               ", " + std::to_string(start.y) + ")-(" + std::to_string(end.x) + ", " +
               std::to_string(end.y) + ")" + (hatched() ? " hatched" : "") +
               (rendition.clip_region ? " clipped" : "");
    }
};

Image_Case image_case(Fuzz_Bytes& in, const Chain& chain, bool rgb32, std::uint8_t how) {
    Image_Case c{rgb32, {}, {}, 0, 0, 0, {}, {}};
    const std::int32_t size = rgb32 ? 4 : 1;
    c.start = {in.int_in(-6, chain.width + 4), in.int_in(-4, chain.height + 6), 0.0f};
    c.end = {c.start.x + in.int_in(-1, chain.width + 6),
             c.start.y - in.int_in(-1, chain.height + 6), 0.0f};
    c.columns = std::max(c.end.x - c.start.x + 1, 0);
    c.rows = std::max(c.start.y - c.end.y + 1, 0);
    c.row_bytes = c.columns * size + in.int_in(0, 3);
    Fill_Random random(in.take<std::uint32_t>());
    c.pixels.resize(static_cast<std::size_t>(c.row_bytes * c.rows + 1));
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
        c.pixels[i] = static_cast<std::uint8_t>(random.next());
        const bool transparent = (random.next() & 3) == 0;
        if (transparent && rgb32 && i % 4 == 3)
            c.pixels[i] = 0;
        else if (transparent && !rgb32)
            c.pixels[i] = static_cast<std::uint8_t>(state_of(*chain.plugin).magic_color_index);
    }
    c.rendition.draw_mode = (how & 1) != 0 ? 0 : VX_Rendition::plain_draw_mode;
    if ((how & 6) != 0) {
        const float x = static_cast<float>(in.int_in(-4, chain.width));
        const float y = static_cast<float>(in.int_in(-4, chain.height));
        const VX_Point corners[4] = {{x, y, 0},
                                     {x + static_cast<float>(in.int_in(0, chain.width)), y, 0},
                                     {x + 3, y + static_cast<float>(in.int_in(0, chain.height)), 0},
                                     {x, y + 5, 0}};
        c.rendition.clip_region = VX_Contour_Set(4, corners, true);
    }
    return c;
}

void call_plugin(Image_Filter_Renderer& plugin, const Image_Case& c) {
    if (c.rgb32) {
        const VX_Packing packing = VX_Run_Packing;
        vx_call_action<A::Draw_DCI_RGB32_Image>(plugin, &c.rendition, &c.start, &c.end, c.row_bytes,
                                                reinterpret_cast<const VX_RGB32*>(c.pixels.data()),
                                                VX_Run_Channel_Count, &packing);
    } else {
        vx_call_action<A::Draw_DCI_Index8_Image>(plugin, &c.rendition, &c.start, &c.end,
                                                 c.row_bytes, c.pixels.data());
    }
}

// The whole image as one call, as the downstream receives it when the plug-in keeps out.
Recorded_Call whole_call(const Image_Case& c) {
    const std::int32_t size = c.rgb32 ? 4 : 1;
    Recorded_Call whole{};
    whole.action = c.rgb32 ? A::Draw_DCI_RGB32_Image : A::Draw_DCI_Index8_Image;
    whole.start = c.start;
    whole.end = c.end;
    whole.row_bytes = c.row_bytes;
    for (std::int32_t k = 0; k < c.rows; ++k)
        whole.pixels.insert(whole.pixels.end(), c.pixels.begin() + k * c.row_bytes,
                            c.pixels.begin() + k * c.row_bytes + c.columns * size);
    return whole;
}

// The buffers as a colour-buffer writer leaves them: mask null draws the image unclipped.
void expect_buffered(const Chain& chain,
                     const Image_Case& c,
                     const Reference_Mask* mask,
                     Reference_Picture& rgb32_expected,
                     Reference_Picture& index8_expected) {
    const Image_Filter_Renderer& plugin = *chain.plugin;
    if (!state_of(plugin).color_buffer || c.columns == 0 || c.rows == 0)
        return;
    const VX_Image_Data& buffer = *state_of(plugin).color_buffer;
    const std::int32_t size = c.rgb32 ? 4 : 1;
    // Only the part inside the buffer is written; its first pixel keeps its pattern place.
    const std::int32_t x_lo = std::max(c.start.x, 0), x_hi = std::min(c.end.x, buffer.width - 1);
    const std::int32_t y_hi = std::min(c.start.y, buffer.height - 1), y_lo = std::max(c.end.y, 0);
    Reference_Picture& expected =
            &buffer == chain.rgb32_buffer.get() ? rgb32_expected : index8_expected;
    const bool own_format =
            buffer.format == (c.rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8);
    if (!own_format || x_lo > x_hi || y_lo > y_hi)
        return;
    const std::int32_t i0 = x_lo - c.start.x, k0 = c.start.y - y_hi;
    const Reference_Image part{{x_lo, y_hi, 0.0f},
                               {x_hi, y_lo, 0.0f},
                               c.row_bytes,
                               c.pixels.data() + k0 * c.row_bytes + i0 * size};
    reference_buffered_write(
            expected, part, c.rgb32, c.hatched(), {c.start.x + i0, c.start.y - k0, 0.0f},
            state_of(plugin).magic_color_index, state_of(plugin).inverse_index, mask);
}

// The mask the plug-in's cache holds for the image's clip region at its window size, if any.
std::optional<Reference_Mask> held_mask(Image_Filter_Renderer& plugin, const Image_Case& c) {
    const std::optional<Mask_View> view =
            state_of(plugin).mask_cache && c.rendition.clip_region
                    ? state_of(plugin).mask_cache->find(c.rendition.clip_region,
                                                        state_of(plugin).window_width,
                                                        state_of(plugin).window_height)
                    : std::nullopt;
    if (!view)
        return std::nullopt;
    Reference_Mask mask;
    for (std::int32_t y = 0; y < view->height; ++y) {
        mask.emplace_back();
        for (std::int32_t x = 0; x < view->width; ++x)
            mask.back().push_back(!lets_through(*view, x, y));
    }
    return mask;
}

bool same_calls(const std::vector<Recorded_Call>& got,
                const std::vector<Recorded_Call>& expected,
                const VX_Rendition* rendition) {
    if (got.size() != expected.size())
        return false;
    for (std::size_t c = 0; c < got.size(); ++c)
        if (!same_forwarded_call(got[c], expected[c], rendition))
            return false;
    return true;
}

// The recorded one-row runs painted over picture, pixel for pixel.
Reference_Picture
painted(Reference_Picture picture, const std::vector<Recorded_Call>& runs, std::int32_t size) {
    for (const Recorded_Call& run : runs) {
        const std::int32_t y = run.start.y;
        if (y < 0 || static_cast<std::size_t>(y) >= picture.size())
            continue;
        std::vector<std::uint8_t>& row = picture[static_cast<std::size_t>(y)];
        for (std::int32_t x = run.start.x; x <= run.end.x; ++x)
            for (std::int32_t b = 0; b < size; ++b) {
                const auto at = static_cast<std::size_t>(x * size + b);
                if (x >= 0 && at < row.size())
                    row[at] = run.pixels[static_cast<std::size_t>((x - run.start.x) * size + b)];
            }
    }
    return picture;
}

// The image through the plug-in's own action 97 or 101, checked against the reference writer
// of the route it takes: the colour buffers change only where the reference writes, and the
// downstream receives exactly the reference's runs. A clipped image bound for a colour buffer
// goes one of four ways: unclipped when "Use Mask" is off; to a rectangle when the clip region
// is one (or lies outside the window), which needs no mask; through the mask the cache then
// holds for it at the window size; or, with "Use Mask" on and no mask to be had, handed on as runs
// of the part inside the buffer, which must paint what the unclipped write would. With memory to
// spare a plug-in that holds a cache always has the mask; memory_short allows it not to.
std::string draw_and_check(Chain& chain, const Image_Case& c, Route route, bool memory_short) {
    Image_Filter_Renderer& plugin = *chain.plugin;
    const Reference_Picture rgb32_before = chain.rgb32_buffer->contents();
    const Reference_Picture index8_before = chain.index8_buffer->contents();
    chain.downstream.calls.clear();
    if (!memory_short) {
        call_plugin(plugin, c);
    } else {
        try {
            call_plugin(plugin, c);
        } catch (...) {
            return "an exception left the image action: " + c.what();
        }
        vx_standin::fail_allocation_after(-1);
        if (state_of(plugin).mask_cache) {
            const std::string failure = check_cache_list(*state_of(plugin).mask_cache);
            if (!failure.empty())
                return failure + ": " + c.what();
        }
    }

    const Reference_Image image{c.start, c.end, c.row_bytes, c.pixels.data()};
    std::vector<Recorded_Call> expected_calls;
    Reference_Picture rgb32_expected = rgb32_before, index8_expected = index8_before;
    bool handed_on = false;
    std::string way;
    if (route == Route::forwarded) {
        expected_calls = reference_forwarded_runs(image, c.rgb32, c.hatched(),
                                                  state_of(plugin).magic_color_index,
                                                  state_of(plugin).inverse_index);
    } else if (route == Route::downstream) {
        expected_calls.push_back(whole_call(c));
    } else if (state_of(plugin).color_buffer && c.columns > 0 && c.rows > 0 &&
               state_of(plugin).color_buffer->format ==
                       (c.rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8)) {
        // A buffer of the other pixel kind takes nothing and asks for no mask.
        const VX_Contour_Set& clip = c.rendition.clip_region;
        const std::optional<Clip_Rect> rectangle =
                clip && state_of(plugin).mask_cache
                        ? clip_without_mask(*clip, state_of(plugin).window_width,
                                            state_of(plugin).window_height)
                        : std::nullopt;
        std::optional<Reference_Mask> mask = rectangle ? std::nullopt : held_mask(plugin, c);
        if (rectangle) {
            mask.emplace();
            for (std::int32_t y = 0; y < rectangle->bottom; ++y) {
                mask->emplace_back();
                for (std::int32_t x = 0; x < rectangle->right; ++x)
                    mask->back().push_back(x < rectangle->left || y < rectangle->top);
            }
        }
        handed_on = clip && !mask &&
                    (state_of(plugin).mask_cache || state_of(plugin).hand_on_without_cache);
        if (handed_on && state_of(plugin).mask_cache && !memory_short)
            return "a clipped image handed on, with memory to build its mask: " + c.what();
        way = !clip       ? ""
              : rectangle ? ", to a rectangle"
              : mask      ? ", through its mask"
              : handed_on ? ", handed on"
                          : ", unclipped";
        expect_buffered(chain, c, mask ? &*mask : nullptr, rgb32_expected, index8_expected);
    }

    const std::string what = c.what() + way;
    if (!chain.rgb32_buffer->canaries_intact() || !chain.index8_buffer->canaries_intact())
        return "colour buffer canary broken: " + what;
    const auto buffers_are = [&](const Reference_Picture& rgb32, const Reference_Picture& index8) {
        return chain.rgb32_buffer->contents() == rgb32 && chain.index8_buffer->contents() == index8;
    };
    if (handed_on) {
        if (!buffers_are(rgb32_before, index8_before))
            return "a handed-on image changed a colour buffer: " + what;
        const bool in_rgb32 = state_of(plugin).color_buffer.get() == chain.rgb32_buffer.get();
        const Reference_Picture& before = in_rgb32 ? rgb32_before : index8_before;
        const Reference_Picture& unclipped = in_rgb32 ? rgb32_expected : index8_expected;
        for (const Recorded_Call& run : chain.downstream.calls)
            if (run.height() != 1 || run.rendition != &c.rendition ||
                run.action != (c.rgb32 ? A::Draw_DCI_RGB32_Image : A::Draw_DCI_Index8_Image))
                return "a handed-on image reached the downstream other than as runs: " + what;
        if (painted(before, chain.downstream.calls, c.rgb32 ? 4 : 1) != unclipped)
            return "the runs of a handed-on image paint other than the image: " + what;
        return "";
    }
    if (!same_calls(chain.downstream.calls, expected_calls, &c.rendition))
        return std::to_string(chain.downstream.calls.size()) +
               " calls downstream differ from the reference's " +
               std::to_string(expected_calls.size()) + ": " + what;
    if (!buffers_are(rgb32_expected, index8_expected))
        return "colour buffer differs from the reference: " + what;
    return "";
}

// The clipped image drawn into a colour buffer while the host fails its allocation after the
// next `allocations`, where the draw builds the clip region's mask: the image goes through the
// mask or is handed on, the cache's list stays intact, and the same draw with memory back
// gives the clean picture.
std::string draw_failing(Chain& chain, const Image_Case& c, std::int64_t allocations) {
    vx_standin::fail_allocation_after(allocations);
    std::string failure = draw_and_check(chain, c, Route::buffered, true);
    vx_standin::fail_allocation_after(-1);
    if (!failure.empty())
        return "with allocation " + std::to_string(allocations) + " failing, " + failure;
    failure = draw_and_check(chain, c, Route::buffered, false);
    return failure.empty() ? "" : "again with memory back: " + failure;
}

std::string sequence(Fuzz_Bytes& in) {
    Chain chain(in.int_in(1, 40), in.int_in(1, 30), in.take<std::uint32_t>());
    chain.publish(in.int_in(0, 3));
    chain.plugin = std::make_unique<Image_Filter_Renderer>(&chain.downstream);
    Route rgb32_route = Route::downstream, index8_route = Route::downstream;
    bool intercepted = false;
    // The cache of a renderer this one was never told to share with.
    const Mask_Cache* stranger = nullptr;
    const std::int32_t steps = in.int_in(1, 8);
    for (std::int32_t step = 0; step < steps; ++step) {
        Image_Filter_Renderer& plugin = *chain.plugin;
        const std::uint8_t change = in.byte();
        const std::uint8_t value = in.byte();
        if ((change & 1) != 0) {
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
                set_option(*chain.sharer, "Use Mask", true);
                name_cache(*chain.sharer, named_cache(state_of(plugin).option_set));
                chain.sharer->establish_all();
            }
            stranger = nullptr;
            break;
        case 2:
            if (chain.sharer)
                name_cache(plugin, named_cache(state_of(*chain.sharer).option_set));
            stranger = nullptr;
            break;
        case 3:
            if ((value & 0x80) == 0) {
                name_cache(plugin, nullptr);
                break;
            }
            chain.sharer.reset();
            stranger = nullptr;
            // A renderer made next, with the freed blocks handed straight back, puts its own
            // cache where the second's may have died, at the address this one may still name.
            if ((in.byte() & 1) != 0) {
                vx_standin::reuse_released_blocks(true);
                chain.sharer = std::make_unique<Image_Filter_Renderer>(&chain.downstream);
                vx_standin::reuse_released_blocks(false);
                if (chain.sharer) {
                    set_option(*chain.sharer, "Use Mask", true);
                    chain.sharer->establish_all();
                    stranger = state_of(*chain.sharer).mask_cache.get();
                }
            }
            break;
        default:
            break;
        }
        const bool failing = (change & 0x80) != 0 && (value & 0x40) != 0;
        if (failing)
            vx_standin::fail_allocation_after(in.byte() % 32);
        plugin.establish_all();
        vx_standin::fail_allocation_after(-1);

        const std::string where = "establishment " + std::to_string(step) + ": ";
        expect_routes(chain, state_of(plugin).current_option_set.magic_color(), rgb32_route,
                      index8_route);
        intercepted = intercepted || state_of(plugin).current_option_set.intercept_textures();
        std::string failure = check_route(plugin, A::Draw_DCI_RGB32_Image, rgb32_route);
        if (failure.empty())
            failure = check_route(plugin, A::Draw_DCI_Index8_Image, index8_route);
        if (failure.empty() && intercepted != intercepts_textures(plugin))
            failure = "textured triangles intercepted against the options";
        const bool stopped_early = chain.system == VX_Mapped_Color &&
                                   (state_of(plugin).current_option_set.magic_color() < 0 ||
                                    state_of(plugin).current_option_set.magic_color() > 255);
        if (failure.empty() && !stopped_early && !failing &&
            state_of(plugin).current_option_set.use_mask() !=
                    static_cast<bool>(state_of(plugin).mask_cache))
            failure = "a mask cache held against \"Use Mask\"";
        if (failure.empty() && stranger != nullptr && state_of(plugin).mask_cache.get() == stranger)
            failure = "adopted the cache of a renderer it was never told to share with";
        if (!failure.empty())
            return where + failure;

        // In mapped colour the host's own routine maps 32-bit images; only indexed ones are
        // the plug-in's to check there.
        const bool rgb32 = chain.system != VX_Mapped_Color && (value & 0x20) != 0;
        const Route route = rgb32 ? rgb32_route : index8_route;
        const std::uint8_t how = in.byte();
        const Image_Case image = image_case(in, chain, rgb32, how);
        if ((how & 0x18) == 0x18 && image.rendition.clip_region && route == Route::buffered)
            failure = draw_failing(chain, image, in.byte() % 32);
        else
            failure = draw_and_check(chain, image, route, false);
        if (!failure.empty())
            return where + failure;
    }
    chain.sharer.reset();
    chain.plugin.reset();
    return "";
}

} // namespace

std::string establishment_case(const std::uint8_t* data, std::size_t size) {
    return counted(data, size, sequence);
}
