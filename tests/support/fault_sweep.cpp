/*
 * Makes the n-th allocation, contour operation, triangulation or downstream call of one phase
 * fail, for rising n, until a run ends without the fault having struck. sweep_faults first draws
 * the picture without faults, then has run_once build a new window for each n, arm the fault in
 * the factory, establishment or drawing, and check locks and mask cache on the way. A surviving
 * plug-in must afterwards establish normally and draw exactly the faultless picture. Once the
 * window is gone, object counts and host memory must be back where they were. Downstream faults
 * work through one shared pointer, so a single one can be armed at a time.
 */
#include "tests/support/fault_sweep.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/clip_coverage.h"
#include "host/standin/framebuffer_renderer.h"
#include "host/standin/standin.h"
#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/image_actions.h"
#include "tests/support/renderer_state.h"
#include "tests/support/window_chain.h"

namespace {

constexpr std::int32_t window_width = 40;
constexpr std::int32_t window_height = 24;
// Not the start value 245, so that a "Magic Color" the plug-in failed to read shows.
constexpr std::int32_t magic_color = 7;
constexpr std::int32_t hatched_draw_mode = VX_Rendition::plain_draw_mode + 1;
// Far more than any phase allocates: a sweep that gets here has lost its way.
constexpr std::int64_t last_sweep_point = 100000;

// Every window's palette, one colour an index.
VX_Palette_Data test_palette() {
    // The narrowing wraps red and blue, as in entry 37, whose red is 259 - 256 = 3. Green falls by
    // one an entry, so no two of the first 256 entries have the same colour.
    VX_Palette_Data palette;
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i)
        palette.entries[i].color = {static_cast<std::uint8_t>(i * 7),
                                    static_cast<std::uint8_t>(255 - i),
                                    static_cast<std::uint8_t>(i * 13 + 5), 255};
    return palette;
}

// ---- The picture ------------------------------------------------------------------------------

struct Picture_Image {
    bool rgb32;
    bool hatched;
    std::int32_t region; // -1: not clipped
    VX_DCI_Point start;
    VX_DCI_Point end;
    // Negative when the rows lie bottom-up in memory: the first row drawn is then the last one
    // stored, and each further row is found at a lower address.
    std::int32_t row_bytes;
    std::vector<std::uint8_t> storage;

    // Answers the address of the top row, not that of the storage. For 40 columns and 18 rows of
    // 32-bit pixels stored upwards, the storage has 2880 bytes and the top row begins at 2880 -
    // 160 = 2720.
    const std::uint8_t* pixels() const {
        return row_bytes >= 0
                       ? storage.data()
                       : storage.data() + storage.size() + static_cast<std::size_t>(row_bytes);
    }
    // start and end both belong to the image, hence the 1 added here and in rows.
    std::int32_t columns() const { return end.x - start.x + 1; }
    std::int32_t rows() const { return start.y - end.y + 1; }
};

// Five clip regions, one more than the mask cache holds, so that the picture recycles an
// entry; the images come back to earlier regions at the head and further down the list.
class Picture {
public:
    Picture() {
        const VX_Palette_Data palette = test_palette();
        regions_.push_back(contour_set({{{2, 2, 0}, {30, 2, 0}, {30, 18, 0}, {2, 18, 0}}}));
        regions_.push_back(contour_set({{{20, 0, 0}, {39, 23, 0}, {0, 23, 0}}}));
        // A square with a square hole.
        regions_.push_back(contour_set({{{4, 3, 0}, {36, 3, 0}, {36, 21, 0}, {4, 21, 0}},
                                        {{12, 8, 0}, {26, 8, 0}, {26, 16, 0}, {12, 16, 0}}}));
        // Reaching far past the window on two sides.
        regions_.push_back(contour_set({{{-50, 10, 0}, {25, -40, 0}, {90, 14, 0}, {18, 20, 0}}}));
        regions_.push_back(contour_set({{{8.5f, 1.5f, 0}, {33, 9, 0}, {21, 22.5f, 0}}}));
        vx_standin::Clip_Coverage coverage;
        for (const VX_Contour_Set& region : regions_) {
            const std::uint8_t* cells = coverage.cells(*region, window_width, window_height);
            EXPECT_NE(cells, nullptr);
            covered_.emplace_back(cells, cells + window_width * window_height);
        }

        // rgb32, hatched, region, top-left corner, columns, rows, row bytes negative
        struct Shape {
            bool rgb32, hatched;
            std::int32_t region, x, y, columns, rows;
            bool upwards;
        };
        // clang-format off
        const Shape shapes[] = {
                {true,  false,  0,  -3, 22, 44, 20, false},
                {false, false,  1,   5, 23, 30, 24, false},
                {true,  true,   2,   0, 20, 40, 18, true},
                {false, true,   0,  10, 30, 25, 40, false},
                {true,  false, -1,  30, 10, 15, 12, false},
                {false, false,  3,  -5, 15, 50, 16, true},
                {true,  false,  4,   1, 23, 38, 24, false},
                {false, true,   1,   0, 12, 40, 13, false},
                {true,  true,   4,  12, 18, 20, 10, false},
                {false, false, -1,  -2,  3, 10,  6, false},
        };
        // clang-format on
        std::uint32_t seed = 12345;
        // A linear congruential generator with a fixed start, so the picture is the same in each
        // run and a failing n can be repeated. The low bits of such a generator repeat after few
        // steps, so the upper half is used. The seed is captured by reference and runs on from
        // image to image.
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (const Shape& shape : shapes) {
            Picture_Image image;
            image.rgb32 = shape.rgb32;
            image.hatched = shape.hatched;
            image.region = shape.region;
            image.start = {shape.x, shape.y, 0};
            // Rows go downwards from the top left corner: the first shape, 44 by 20 from (-3, 22),
            // ends at (40, 3) and sticks out of the window on the left and right.
            image.end = {shape.x + shape.columns - 1, shape.y - shape.rows + 1, 0};
            const std::int32_t size = shape.rgb32 ? 4 : 1;
            // Top-down images get three bytes of padding, bottom-up ones none. The first shape's
            // stride is 4 * 44 + 3 = 179, so its 32-bit rows do not all begin at multiples of
            // four.
            const std::int32_t stride = size * shape.columns + (shape.upwards ? 0 : 3);
            image.row_bytes = shape.upwards ? -stride : stride;
            image.storage.resize(static_cast<std::size_t>(stride * shape.rows));
            // Fills padding and fourth bytes as well. Opaque pixels below keep part of this: an
            // indexed one its whole value, a 32-bit one its fourth byte.
            for (std::uint8_t& byte : image.storage)
                byte = static_cast<std::uint8_t>(next());
            // A quarter of the pixels transparent. 32-bit colours are those of the first
            // palette entries, so that mapping them to the palette in mapped colour is quick.
            for (std::int32_t k = 0; k < shape.rows; ++k) {
                std::uint8_t* row = image.storage.data() + k * stride;
                for (std::int32_t i = 0; i < shape.columns; ++i) {
                    std::uint8_t* pixel = row + i * size;
                    const bool transparent = next() % 4 == 0;
                    if (!shape.rgb32) {
                        if (transparent)
                            pixel[0] = magic_color;
                        continue;
                    }
                    const VX_RGB32 color = palette.entries[next() % 16].color;
                    pixel[0] = color.red;
                    pixel[1] = color.green;
                    pixel[2] = color.blue;
                    if (transparent)
                        pixel[3] = 0;
                }
            }
            images_.push_back(std::move(image));
        }
    }

    const std::vector<Picture_Image>& images() const { return images_; }
    const VX_Contour_Set& region(std::int32_t r) const {
        return regions_[static_cast<std::size_t>(r)];
    }
    // Does not check its arguments: r must name a region, so not -1, and x and y must lie inside
    // the window.
    bool covered(std::int32_t r, std::int32_t x, std::int32_t y) const {
        return covered_[static_cast<std::size_t>(r)]
                       [static_cast<std::size_t>(y * window_width + x)] != 0;
    }

private:
    std::vector<VX_Contour_Set> regions_;
    std::vector<std::vector<std::uint8_t>> covered_;
    std::vector<Picture_Image> images_;
};

// ---- The window -------------------------------------------------------------------------------

// A window chain of the kind and the sweep's size, the plug-in made once create has been
// called.
class Plugin_Window {
public:
    explicit Plugin_Window(const Window_Kind& kind)
        : kind_(kind),
          chain_({kind.system, window_width, window_height, kind.colour_buffer, &palette_}) {}

    // Separate from the constructor so that a fault can be armed between building the chain and
    // making the plug-in. Answers false when no plug-in was made; setting options, establishing
    // and drawing must wait until it has succeeded.
    bool create() { return chain_.make_plugin(); }

    // What a host sets on a renderer it has just made.
    void set_host_options() {
        chain_.ask_for(kind_.use_mask, magic_color);
        chain_.plugin().option_table.add(
                VX_Option("ORVA Magic color", VX_Option_Enum::local, true));
    }

    // The host's part of a chain's establishment, which comes before the renderer's own: the
    // downstream established, the renderer's current options settled from it and its own.
    void settle_options() {
        Image_Filter_Renderer& plugin = chain_.plugin();
        // The order matters, because the renderer's current options are derived from those of the
        // downstream. Doing all this before a fault is armed leaves the count of faults to the
        // renderer's own establish.
        plugin.downstream->establish_all();
        plugin.optimize_current_renderer_options(plugin.downstream);
        plugin.optimize_current_options();
    }

    // As the host establishes a chain; false when something was thrown out of it.
    bool establish() {
        try {
            chain_.plugin().establish_all();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Whole rows are filled, padding included. Adjacent bytes of a row differ and the pattern
    // changes from row to row, so pixels written a little out of place are likely to show. Runs
    // that are to be compared must start from it.
    void fill_background() {
        const VX_Image_Data& pixels = chain_.pixels();
        for (std::int32_t y = 0; y < pixels.height; ++y)
            for (std::int32_t j = 0; j < pixels.row_bytes; ++j)
                pixels.rows[y][j] = static_cast<std::uint8_t>(0x5A ^ (y * 3 + j));
    }

    std::vector<std::uint8_t> pixels() const { return chain_.framebuffer_bytes(); }

    // Through the plug-in's own action table, as the host sends images; false when something
    // was thrown out of it.
    bool draw(const Picture& picture, const Picture_Image& image) const {
        VX_Rendition rendition;
        rendition.draw_mode = image.hatched ? hatched_draw_mode : VX_Rendition::plain_draw_mode;
        if (image.region >= 0)
            rendition.clip_region = picture.region(image.region);
        try {
            chain_.draw(rendition, image.start, image.end, image.row_bytes, image.pixels(),
                        image.rgb32);
            return true;
        } catch (...) {
            return false;
        }
    }

    // Whether the image reaches the framebuffer clipped to its region: through a mask, or
    // forwarded to the framebuffer, which clips runs itself.
    bool clipped(const Picture_Image& image) const {
        if (image.region < 0)
            return false;
        // Forwarding happens for all images without a colour buffer, and for indexed ones in true
        // colour even with one. So without masks but with a buffer in true colour, an indexed
        // image counts as clipped and a 32-bit one does not.
        const bool forwarded =
                !kind_.colour_buffer || (kind_.system != VX_Mapped_Color && !image.rgb32);
        return kind_.use_mask || forwarded;
    }

    // Null until create has succeeded.
    Image_Filter_Renderer* plugin() const {
        return chain_.has_plugin() ? &chain_.plugin() : nullptr;
    }
    VX_Framebuffer_Renderer& framebuffer() { return chain_.framebuffer(); }
    std::int32_t pixel_size() const { return kind_.system == VX_Mapped_Color ? 1 : 4; }

private:
    Window_Kind kind_;
    // Read only while the chain is built.
    const VX_Palette_Data palette_ = test_palette();
    // Must stay declared after palette_, whose address the constructor hands to it: members are
    // initialised in order of declaration.
    Window_Chain chain_;
};

// ---- Checks -----------------------------------------------------------------------------------

// The plug-in's mask cache, if it holds one, checked by the one cache-list checker.
::testing::AssertionResult plugin_cache_intact(const Image_Filter_Renderer& plugin) {
    // A plug-in without a cache passes, as it may have none after a failed allocation or when
    // masks are not asked for.
    return state_of(plugin).mask_cache ? cache_list_intact(*state_of(plugin).mask_cache)
                                       : ::testing::AssertionSuccess();
}

::testing::AssertionResult no_lock_held() {
    // Catches a lock that was still held when an exception cut a call short. With no call under
    // way, both depths have to be 0.
    if (VEXEL.object_lock.depth() != 0 || VEXEL.id_lock.depth() != 0)
        return ::testing::AssertionFailure() << "object_lock " << VEXEL.object_lock.depth()
                                             << ", id_lock " << VEXEL.id_lock.depth();
    return ::testing::AssertionSuccess();
}

// Every pixel the image may not touch is as it was before.
::testing::AssertionResult nothing_outside(const Plugin_Window& window,
                                           const Picture& picture,
                                           const Picture_Image& image,
                                           const std::vector<std::uint8_t>& before,
                                           const std::vector<std::uint8_t>& after) {
    const std::int32_t size = window.pixel_size();
    for (std::int32_t y = 0; y < window_height; ++y)
        for (std::int32_t x = 0; x < window_width; ++x) {
            // Both corners are inside the rectangle, and start.y is its upper edge.
            const bool in_rectangle = x >= image.start.x && x <= image.end.x &&
                                      y <= image.start.y && y >= image.end.y;
            // An image that is not clipped settles this at the first operand, so covered is not
            // reached with region -1.
            const bool in_region = !window.clipped(image) || picture.covered(image.region, x, y);
            if (in_rectangle && in_region)
                continue;
            // The framebuffer bytes are taken as rows without padding: with 4-byte pixels, (3, 2)
            // lies at (2 * 40 + 3) * 4 = 332.
            const std::size_t at = static_cast<std::size_t>((y * window_width + x) * size);
            if (std::memcmp(before.data() + at, after.data() + at,
                            static_cast<std::size_t>(size)) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") outside the "
                       << (in_rectangle ? "clip region" : "image") << " was drawn";
        }
    return ::testing::AssertionSuccess();
}

// ---- Faults -----------------------------------------------------------------------------------

// The downstream's own actions 97 and 101, called through these while a throw is armed.
struct Downstream_Thrower {
    VX_Action_Entry rgb32;
    VX_Action_Entry index8;
    std::int64_t calls = 0;
    std::int64_t throwing_call = -1;

    void count_call() {
        // Compares before counting, so throwing_call 0 hits the first call. Just one call throws;
        // those after it pass through, and calls ends above throwing_call exactly when the throw
        // took place.
        if (calls++ == throwing_call)
            throw std::bad_alloc();
    }
};
// throw_or_pass_on is installed as a plain function with no argument to carry its state, so it
// finds it here. Set while a downstream fault is armed and null otherwise.
Downstream_Thrower* thrower = nullptr;

void throw_or_pass_on(VX_Renderer_Data*, const Image_Action_Call& call) {
    // Counting comes first, so the call that throws draws nothing at all.
    thrower->count_call();
    call_image_action(call.rgb32() ? thrower->rgb32 : thrower->index8, call);
}

// Arms one fault for the calls that follow; disarm answers whether it fired and clears it.
class Armed_Fault {
public:
    Armed_Fault(Sweep_Fault fault, std::int64_t n, VX_Framebuffer_Renderer& framebuffer)
        : fault_(fault), n_(n), framebuffer_(framebuffer) {
        switch (fault_) {
        case Sweep_Fault::allocation:
            vx_standin::fail_allocation_after(n);
            break;
        case Sweep_Fault::contour_process:
        case Sweep_Fault::triangulate:
            // The host's count runs on and is not reset here, so its present value is kept for
            // disarm to subtract.
            calls_before_ = vx_standin::host_call_count(host_call());
            vx_standin::throw_from_call_after(host_call(), n);
            break;
        case Sweep_Fault::downstream_call: {
            VX_Action_Entry* actions = framebuffer_.action_table;
            // The entries have to be saved before replace overwrites them, since they serve both
            // to pass calls on and to restore the table.
            downstream_ = {actions[VX_Actions::Draw_DCI_RGB32_Image],
                           actions[VX_Actions::Draw_DCI_Index8_Image], 0, n};
            thrower = &downstream_;
            Image_Action_Functions<&throw_or_pass_on>::replace(actions);
            break;
        }
        }
    }
    Armed_Fault(const Armed_Fault&) = delete;
    Armed_Fault& operator=(const Armed_Fault&) = delete;
    ~Armed_Fault() { disarm(); }

    // May be called repeatedly. The first call clears the fault and settles the answer, later ones
    // repeat it, so the destructor does no harm after an explicit disarm and still cleans up when
    // a run returns early or throws.
    bool disarm() {
        if (disarmed_)
            return fired_;
        disarmed_ = true;
        switch (fault_) {
        case Sweep_Fault::allocation:
            // Asked before the next line clears the countdown; afterwards a failure that had
            // struck could not be told from one that was withdrawn.
            fired_ = !vx_standin::allocation_failure_pending();
            vx_standin::fail_allocation_after(-1);
            break;
        case Sweep_Fault::contour_process:
        case Sweep_Fault::triangulate:
            // The n-th call is counted from 0, so at least n + 1 calls must have been made: with n
            // = 0 a single one is enough.
            fired_ = vx_standin::host_call_count(host_call()) - calls_before_ > n_;
            vx_standin::throw_from_call_after(host_call(), -1);
            break;
        case Sweep_Fault::downstream_call:
            fired_ = downstream_.calls > n_;
            // The table gets its own entries back before thrower becomes null, so that no
            // installed function is left to follow a null pointer.
            framebuffer_.action_table[VX_Actions::Draw_DCI_RGB32_Image] = downstream_.rgb32;
            framebuffer_.action_table[VX_Actions::Draw_DCI_Index8_Image] = downstream_.index8;
            thrower = nullptr;
            break;
        }
        return fired_;
    }

private:
    vx_standin::Host_Call host_call() const {
        return fault_ == Sweep_Fault::contour_process ? vx_standin::Host_Call::contour_process
                                                      : vx_standin::Host_Call::triangulate;
    }

    Sweep_Fault fault_;
    std::int64_t n_;
    VX_Framebuffer_Renderer& framebuffer_;
    std::int64_t calls_before_ = 0;
    // thrower points at this member while the fault is armed, which is one reason why the object
    // cannot be copied.
    Downstream_Thrower downstream_{};
    bool disarmed_ = false;
    bool fired_ = false;
};

// ---- One run ----------------------------------------------------------------------------------

// Draws the picture image by image, checking after each call.
void draw_picture(Plugin_Window& window,
                  const Picture& picture,
                  bool check_outside_clip,
                  const char* when) {
    for (std::size_t i = 0; i < picture.images().size(); ++i) {
        SCOPED_TRACE(::testing::Message() << when << ", image " << i);
        const Picture_Image& image = picture.images()[i];
        // Taken anew for each image, so that it is judged against what the images before it left
        // and not against the background.
        const std::vector<std::uint8_t> before = window.pixels();
        EXPECT_TRUE(window.draw(picture, image)) << "an exception escaped the handler";
        EXPECT_TRUE(no_lock_held());
        EXPECT_TRUE(plugin_cache_intact(*window.plugin()));
        // Covers the image's rectangle as well as its clip region, so leaving it out drops both
        // checks.
        if (check_outside_clip) {
            EXPECT_TRUE(nothing_outside(window, picture, image, before, window.pixels()));
        }
    }
}

// Both option sets point at the options of their own tables, by name.
::testing::AssertionResult options_complete(const Image_Filter_Renderer& plugin) {
    // In the same order as the pointers listed below, as the two are matched by index.
    const char* const names[] = {"Magic Color", "Use Mask", "Intercept Textures", "Mask Cache"};
    const auto pointers = [](const Filter_Option_Set& set) {
        return std::vector<const VX_Option*>{set.magic_color_option, set.use_mask_option,
                                             set.intercept_textures_option, set.mask_cache_option};
    };
    for (const bool current : {false, true}) {
        const VX_Option_Table& table = current ? plugin.current_option_table : plugin.option_table;
        const auto set = pointers(current ? state_of(plugin).current_option_set
                                          : state_of(plugin).option_set);
        for (std::size_t k = 0; k < set.size(); ++k) {
            // Null is ruled out first: otherwise a missing pointer could pass as equal to a failed
            // search. Comparing addresses also catches a pointer into the other table, where an
            // option of the same name may exist.
            if (set[k] == nullptr || set[k] != table.find(names[k]))
                return ::testing::AssertionFailure()
                       << names[k] << " of the " << (current ? "current" : "requested")
                       << " options is not the table's";
        }
    }
    return ::testing::AssertionSuccess();
}

// One run with the n-th fault armed in phase; answers whether it fired.
bool run_once(const Window_Kind& kind,
              Sweep_Phase phase,
              Sweep_Fault fault,
              std::int64_t n,
              const Picture& picture,
              const std::vector<std::uint8_t>& clean,
              const Sweep_Options& options) {
    // Both counts are taken before the window exists and compared after the lambda below has
    // returned and destroyed it, so whatever chain, plug-in or cache failed to give back shows up.
    const vx_standin::Object_Counters objects_before = vx_standin::object_counters();
    const std::int64_t blocks_before = vx_standin::live_allocations();
    const bool fired = [&] {
        bool reached = false;
        Plugin_Window window(kind);
        window.fill_background();
        if (phase == Sweep_Phase::factory) {
            Armed_Fault armed(fault, n, window.framebuffer());
            const bool made = window.create();
            // The fault is withdrawn before anything else happens, so what follows in this run has
            // memory and working host calls again.
            reached = armed.disarm();
            EXPECT_TRUE(no_lock_held());
            // A factory that could not make the plug-in leaves nothing to draw with. The checks
            // for leaks after the lambda still apply.
            if (!made)
                return reached;
        } else if (!window.create()) {
            ADD_FAILURE() << "the factory failed with memory to spare";
            return reached;
        }
        window.set_host_options();
        if (phase == Sweep_Phase::establishment) {
            window.settle_options();
            // A host option the current options do not hold yet makes establishment's own
            // update_current_options allocate, and throw when it cannot.
            window.plugin()->option_table.add(VX_Option("Host Note", VX_Option_Enum::local, 1));
            Armed_Fault armed(fault, n, window.framebuffer());
            // The first establishment makes and publishes a cache, the second adopts it.
            for (int round = 0; round < 2; ++round) {
                // Calls the renderer's own establish, not the whole chain's, and expects success
                // even when the fault strikes: a renderer short of memory has to manage without
                // what it could not make.
                EXPECT_EQ(window.plugin()->establish(), 0);
                EXPECT_TRUE(no_lock_held());
                EXPECT_TRUE(plugin_cache_intact(*window.plugin()));
            }
            reached = armed.disarm();
        }
        // A failed establishment may have left images without a colour buffer or mask: the
        // host's next establishment, with memory back, settles them again.
        EXPECT_TRUE(window.establish()) << "an exception escaped establishment";
        EXPECT_TRUE(options_complete(*window.plugin()));
        if (phase == Sweep_Phase::drawing) {
            Armed_Fault armed(fault, n, window.framebuffer());
            draw_picture(window, picture, options.nothing_outside_clip, "faulty drawing");
            reached = armed.disarm();
            // Images hit by the fault may be missing or incomplete, so the background is laid
            // again and the final picture starts from the same bytes as the clean one.
            window.fill_background();
        }
        // The check for stray pixels is left out here because the comparison with the clean
        // picture covers every pixel.
        draw_picture(window, picture, false, "clean drawing");
        EXPECT_TRUE(window.pixels() == clean) << "the picture differs from the clean one";
        return reached;
    }();
    const vx_standin::Object_Counters objects_after = vx_standin::object_counters();
    EXPECT_EQ(objects_after.live, objects_before.live) << "counted objects left alive";
    // Compared as differences, since the totals include objects from earlier runs.
    EXPECT_EQ(objects_after.retains - objects_before.retains,
              objects_after.releases - objects_before.releases)
            << "retains and releases do not balance";
    EXPECT_EQ(vx_standin::live_allocations(), blocks_before) << "host memory left taken";
    return fired;
}

// Goes through the same background, options, establishment and images as a run does at its end. A
// change to one needs the same change in the other, or the pictures will differ with no fault to
// blame.
std::vector<std::uint8_t> clean_picture(const Window_Kind& kind, const Picture& picture) {
    Plugin_Window window(kind);
    window.fill_background();
    EXPECT_TRUE(window.create());
    window.set_host_options();
    EXPECT_TRUE(window.establish());
    for (const Picture_Image& image : picture.images())
        EXPECT_TRUE(window.draw(picture, image));
    return window.pixels();
}

} // namespace

std::vector<Window_Kind> every_window_kind() {
    // Two colour systems, with and without a colour buffer, with and without masks: eight kinds.
    std::vector<Window_Kind> kinds;
    for (const VX_Color_System system : {VX_True_Color, VX_Mapped_Color})
        for (const bool colour_buffer : {true, false})
            for (const bool use_mask : {true, false})
                kinds.push_back({system, colour_buffer, use_mask});
    return kinds;
}

std::string describe(const Window_Kind& kind) {
    std::ostringstream text;
    text << (kind.system == VX_Mapped_Color ? "mapped" : "true") << " colour, "
         << (kind.colour_buffer ? "colour buffer" : "forwarding") << ", "
         << (kind.use_mask ? "masked" : "unmasked");
    return text.str();
}

// GoogleTest finds this by argument-dependent lookup and uses it to show a Window_Kind in its
// messages, in place of a dump of bytes.
void PrintTo(const Window_Kind& kind, std::ostream* out) {
    *out << describe(kind);
}

std::string test_name(const Window_Kind& kind) {
    std::string name = describe(kind);
    // GoogleTest wants letters, digits and underscores in the names of parameterised tests. Comma
    // and space each become an underscore, as in mapped_colour__colour_buffer__masked. The cast is
    // needed because isalnum is undefined for negative char values.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

std::string describe(Sweep_Phase phase) {
    switch (phase) {
    case Sweep_Phase::factory:
        return "factory";
    case Sweep_Phase::establishment:
        return "establishment";
    case Sweep_Phase::drawing:
        return "drawing";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::string describe(Sweep_Fault fault) {
    switch (fault) {
    case Sweep_Fault::allocation:
        return "failing allocation";
    case Sweep_Fault::contour_process:
        return "throwing contour operation";
    case Sweep_Fault::triangulate:
        return "throwing triangulation";
    case Sweep_Fault::downstream_call:
        return "throwing downstream action";
    }
    return "?";
}

std::int64_t sweep_faults(const Window_Kind& kind,
                          Sweep_Phase phase,
                          Sweep_Fault fault,
                          const Sweep_Options& options) {
    const Picture picture;
    const std::vector<std::uint8_t> clean = clean_picture(kind, picture);
    // A stride of 0 or less would keep the loop from moving on, so it counts as 1.
    const std::int64_t stride = std::max<std::int64_t>(options.stride, 1);
    std::int64_t reached = 0;
    for (std::int64_t n = 0; n < last_sweep_point; n += stride) {
        SCOPED_TRACE(::testing::Message() << describe(kind) << ": " << describe(fault) << " " << n
                                          << " of the " << describe(phase));
        const bool fired = run_once(kind, phase, fault, n, picture, clean, options);
        // Ends at the first n the phase no longer reaches, or at a failure, so that one defect is
        // not reported again for each later n. If a phase makes 10 allocations and the stride is
        // 4, the faults at 0, 4 and 8 strike, the one at 12 does not, and the answer is 3. A run
        // with a failure is not counted.
        if (::testing::Test::HasFailure() || !fired)
            return reached;
        ++reached;
    }
    ADD_FAILURE() << "the sweep did not end";
    return last_sweep_point;
}
