#include "tests/fuzz/fuzz_cases.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/standin.h"
#include "masks/clip_rectangle.h"
#include "masks/mask_cache.h"
#include "masks/mask_cache_entry.h"
#include "masks/triangle_fill.h"
#include "module/image_filter_renderer.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/guarded_image.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/mask_support.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"
#include "tests/support/triangle_strip_fill.h"

namespace {

// Coordinates a fill or a contour might be handed: every float, quarter steps near the area
// (ties included), whole numbers up to 16 bits, and the values at the edges of float.
float coordinate(Fuzz_Bytes& in, float scale, float offset) {
    const std::uint8_t how = in.byte();
    switch (how % 4) {
    case 0:
        return in.take<float>();
    case 1:
        return static_cast<float>(static_cast<std::int8_t>(in.byte())) * scale + offset;
    case 2:
        return static_cast<float>(in.take<std::int16_t>());
    default: {
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::denorm_min(),
                                  -0.0f,
                                  0.5f,
                                  -0.5f,
                                  1.5f,
                                  2.5f,
                                  32767.5f,
                                  32768.0f,
                                  32768.5f,
                                  1e15f,
                                  -1e15f,
                                  2147483648.0f,
                                  -2147483904.0f,
                                  std::nextafter(0.5f, 0.0f),
                                  std::nextafter(0.5f, 1.0f)};
        return specials[(how / 4) % std::size(specials)];
    }
    }
}

std::string describe(const VX_Point& p) {
    std::ostringstream text;
    text << std::hexfloat << "(" << p.x << ", " << p.y << ")";
    return text.str();
}

bool bit_of(const std::uint8_t* row, std::int64_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

// ---- Triangle fill -------------------------------------------------------------------------

std::string triangle_case(Fuzz_Bytes& in) {
    const std::uint8_t shape = in.byte();
    // One case in sixteen takes a mask wider than 32768 columns, where the fill walks in 64 bits.
    const bool wide = (shape & 0xF0) == 0xF0;
    const std::int32_t width = wide ? in.int_in(32760, 33100) : in.int_in(1, 80);
    const std::int32_t height = wide ? in.int_in(1, 3) : in.int_in(1, 24);
    const std::uint8_t initial = in.byte();
    const std::uint8_t value = in.byte();
    const bool single = (shape & 1) != 0;
    const std::int32_t n = single ? 3 : in.int_in(-1, 9);
    std::vector<VX_Point> points(static_cast<std::size_t>(std::max(n, 0)));
    const float scale = wide ? 300.0f : 0.25f;
    const float offset = wide ? 32768.0f : 0.0f;
    for (VX_Point& p : points)
        p = {coordinate(in, scale, offset), coordinate(in, scale, offset), 0.0f};

    // Now and then an image of another format, which the fill must leave alone.
    const bool other_format = (shape & 0x0E) == 0x0E;
    const VX_Shared_Image mask =
            other_format ? VX_Shared_Image(width, height, VX_Image_Format_Index8, 0, nullptr, false)
                         : new_mask(width, height, initial);
    if (!mask || mask->rows == nullptr)
        return "";
    for (std::int32_t y = 0; other_format && y < height; ++y)
        std::memset(mask->rows[y], initial, static_cast<std::size_t>(mask->row_bytes));
    if (single) {
        Mask_Fill_Target target{value, &mask};
        triangle_to_mask(&points[0], &points[1], &points[2], &target);
    } else {
        fill_triangle_strip(mask, value, n, points.data());
    }

    // Each new point of a strip takes the slot of the oldest, and corners on one row keep the
    // slot order: the reference gets every triangle's corners in slot order too.
    Bit_Grid covered(width, height);
    for (std::int32_t t = 0; !other_format && t + 2 < n; ++t) {
        const VX_Point* slot[3];
        for (std::int32_t j = t; j < t + 3; ++j)
            slot[j % 3] = &points[static_cast<std::size_t>(j)];
        reference_fill_triangle(covered, *slot[0], *slot[1], *slot[2], true);
    }
    const VX_Image_Data& image = *mask;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < std::int64_t{image.row_bytes} * 8; ++x) {
            const bool inside = x < width && covered.at(static_cast<std::int32_t>(x), y) != 0;
            const bool expected = bit_of(inside ? &value : &initial, x & 7);
            if (bit_of(image.rows[y], x) == expected)
                continue;
            std::ostringstream text;
            text << "triangle fill differs from the reference at (" << x << ", " << y << ") of a "
                 << width << " x " << height << " mask, initial 0x" << std::hex << int{initial}
                 << ", value 0x" << int{value} << std::dec << (single ? ", one triangle" : "")
                 << ", " << n << " points:";
            for (const VX_Point& p : points)
                text << " " << describe(p);
            if (!wide)
                text << "\ncovered by the reference:\n" << picture(covered);
            return text.str();
        }
    }
    return "";
}

// ---- Mask build ----------------------------------------------------------------------------

std::int32_t window_side(Fuzz_Bytes& in, std::int32_t largest) {
    const std::uint8_t how = in.byte();
    if (how < 8) {
        const std::int32_t odd[] = {0, 1, 2, -1, -2, 0, 1, 3};
        return odd[how];
    }
    return 1 + how % largest;
}

VX_Contour_Set fuzzed_contours(Fuzz_Bytes& in, float scale, float offset) {
    const std::int32_t count = in.int_in(0, 4);
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t n = in.int_in(-2, 10);
        counts.push_back(n);
        for (std::int32_t j = 0; j < n; ++j)
            points.push_back({coordinate(in, scale, offset), coordinate(in, scale, offset),
                              coordinate(in, 1.0f, 0.0f)});
    }
    return VX_Contour_Set(new VX_Contour_Set_Data(count, counts.data(), points.data()));
}

// Where a point of a restricted set may lie: within the rectangle that bounds the finite points
// of the set restricted to.
struct Bounds {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;

    explicit Bounds(const VX_Contour_Set_Data& set) {
        for (std::int32_t c = 0; c < set.contour_count(); ++c) {
            const VX_Point* contour = set.contour(c);
            for (std::int32_t i = 0; i < set.point_count(c); ++i) {
                const VX_Point& p = contour[i];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    continue;
                if (!any) {
                    left = right = p.x;
                    top = bottom = p.y;
                    any = true;
                }
                left = std::min<double>(left, p.x);
                right = std::max<double>(right, p.x);
                top = std::min<double>(top, p.y);
                bottom = std::max<double>(bottom, p.y);
            }
        }
    }
    bool holds(const VX_Point& p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
};

std::string check_restricted(const VX_Contour_Set_Data& restricted, const Bounds& bounds) {
    for (std::int32_t c = 0; c < restricted.contour_count(); ++c) {
        if (restricted.point_count(c) < 3)
            return "a restricted contour of fewer than 3 points";
        const VX_Point* contour = restricted.contour(c);
        for (std::int32_t i = 0; i < restricted.point_count(c); ++i)
            if (!bounds.holds(contour[i]))
                return "restricted point " + describe(contour[i]) + " outside the rectangle";
    }
    return "";
}

struct Triangle_Check {
    const Bounds* bounds;
    Bit_Grid* expected;
    std::string failure;
};

void check_triangle(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    auto& check = *static_cast<Triangle_Check*>(user);
    for (const VX_Point* p : {a, b, c})
        if (check.failure.empty() && !check.bounds->holds(*p))
            check.failure = "triangle corner " + describe(*p) + " outside the window";
    if (check.expected != nullptr)
        reference_fill_triangle(*check.expected, *a, *b, *c, false);
}

// The entry's mask against its reference: every bit set, then the triangles of the restricted
// region cleared one by one; the bits beyond the width stay set.
std::string check_entry(const Mask_Cache_Entry& entry, const VX_Contour_Set& clip) {
    if (!entry.is_sized())
        return "";
    const VX_Image_Data& image = *entry.image;
    if (entry.key != (clip ? clip->id : 0))
        return "entry key is not the clip region's id";
    Bit_Grid expected(image.width, image.height, true);
    // The window contour is the whole window, on the pixel edges beyond its last column and row.
    const Bounds window(*entry.window_contour);
    const bool exact = window.any && window.left == 0 && window.top == 0 &&
                       window.right == image.width && window.bottom == image.height;
    if (image.width > 0 && image.height > 0 && !exact)
        return "window contour is not the whole window";
    if (entry.region) {
        std::string failure = check_restricted(*entry.region, window);
        if (!failure.empty())
            return failure;
        Triangle_Check check{&window, &expected, ""};
        entry.region->triangulate(check_triangle, &check);
        if (!check.failure.empty())
            return check.failure;
    }
    if (read_mask(image) != expected)
        return "mask differs from the reference fill:\n" + picture(read_mask(image)) +
               "expected:\n" + picture(expected);
    if (!padding_is(image, true))
        return "mask padding is not suppressed";
    return "";
}

// Requests of a mask cache for a few regions (or none) at window sizes that now and then
// change, sometimes with a host allocation failing.
std::string cache_case(Fuzz_Bytes& in, const VX_Contour_Set& clip, const VX_Contour_Set& other) {
    const VX_Point corners[4] = {{2, 2, 0}, {9, 2, 0}, {9, 7, 0}, {2, 7, 0}};
    const VX_Contour_Set square(4, corners, true);
    const VX_Contour_Set copy = clip ? VX_Contour_Set(clip->clone()) : VX_Contour_Set();
    const VX_Contour_Set* pool[] = {&clip, &other, &square, &copy, nullptr};
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    std::int32_t width = window_side(in, 40), height = window_side(in, 30);
    const std::int32_t steps = in.int_in(1, 10);
    for (std::int32_t step = 0; step < steps; ++step) {
        const std::uint8_t how = in.byte();
        const VX_Contour_Set* region = pool[how % std::size(pool)];
        if ((how & 0x18) == 0x18) {
            width = window_side(in, 40);
            height = window_side(in, 30);
        }
        const bool failing = (how & 0xE0) == 0xE0;
        if (failing)
            vx_standin::fail_allocation_after(in.byte() % 8);
        const VX_Contour_Set none;
        const VX_Contour_Set& asked = region != nullptr ? *region : none;
        bool found = false;
        try {
            found = cache->find_or_build(asked, width, height).has_value();
        } catch (const std::bad_alloc&) {
            // A host allocation that throws rather than answering null: no mask either.
        }
        vx_standin::fail_allocation_after(-1);
        const std::string where = "cache request " + std::to_string(step) + ": ";
        std::string failure = check_cache_list(*cache);
        if (!failure.empty())
            return where + failure;
        if (!asked) {
            if (found)
                return where + "found a mask for no region";
            continue;
        }
        if (!found) {
            if (!failing && width >= 0 && height >= 0)
                return where + "no mask for a region, with memory to build it";
            continue;
        }
        const std::vector<Listed_Mask> listed = listed_masks(*cache);
        if (listed.empty() || listed.front().key != asked->id || listed.front().width != width ||
            listed.front().height != height)
            return where + "the most recent mask is not the region's at the window size";
        // Never a mask of the region built at another window size.
        failure = check_entry(*listed.front().entry, asked);
        if (!failure.empty())
            return where + failure;
    }
    return "";
}

std::string mask_case(Fuzz_Bytes& in) {
    const std::int32_t width = window_side(in, 64);
    const std::int32_t height = window_side(in, 48);
    const VX_Contour_Set clip = fuzzed_contours(in, 0.5f, 16.0f);
    const VX_Contour_Set other = fuzzed_contours(in, 0.5f, 16.0f);
    const std::uint8_t plan = in.byte();
    const std::uint8_t failing = in.byte();
    const std::int32_t width2 = window_side(in, 64);
    const std::int32_t height2 = window_side(in, 48);

    // Restriction to any set keeps every point within the rectangle that bounds it.
    if (clip && other) {
        const VX_Contour_Set restricted(clip->process(VX_Contour_Operation_Restrict, other.get()));
        if (restricted) {
            std::string failure = check_restricted(*restricted, Bounds(*other));
            if (!failure.empty())
                return failure;
            const Bounds bounds(*other);
            Triangle_Check check{&bounds, nullptr, ""};
            restricted->triangulate(check_triangle, &check);
            if (!check.failure.empty())
                return check.failure;
        }
    }

    if ((plan & 0x10) != 0)
        return cache_case(in, clip, other);

    Mask_Cache_Entry entry;
    // A failing host allocation anywhere in the build must leave a consistent entry.
    if (failing < 24)
        vx_standin::fail_allocation_after(failing);
    bool thrown = false;
    try {
        entry.resize(width, height);
        entry.rebuild((plan & 1) != 0 ? clip : VX_Contour_Set());
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    vx_standin::fail_allocation_after(-1);
    // A build the host broke off must leave the entry unkeyed, whatever its bits.
    if (thrown)
        return entry.key == 0 && !entry.region ? "" : "a failed build left its entry keyed";
    std::string failure = check_entry(entry, (plan & 1) != 0 ? clip : VX_Contour_Set());
    if (!failure.empty() || (plan & 6) == 0)
        return failure;
    // Then the entry is reused: at another size (or the same), for the other set or again.
    if ((plan & 2) != 0)
        entry.resize(width2, height2);
    const VX_Contour_Set& second = (plan & 8) != 0 ? other : clip;
    entry.rebuild(second);
    return check_entry(entry, second);
}

// ---- Writers -------------------------------------------------------------------------------

// Corners anywhere in int32, or near the small buffer.
std::int32_t corner(Fuzz_Bytes& in) {
    const std::uint8_t how = in.byte();
    if (how < 32)
        return in.take<std::int32_t>();
    if (how < 40) {
        const std::int32_t edges[] = {std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::min() + 1,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::max() - 1,
                                      -1,
                                      0,
                                      1 << 30,
                                      -(1 << 30)};
        return edges[how - 32];
    }
    return static_cast<std::int32_t>(static_cast<std::int8_t>(in.byte())) / 2 + 16;
}

// Row bytes of either sign: the packed length with a little padding, or any 16-bit value.
std::int32_t row_bytes_for(Fuzz_Bytes& in, std::int64_t packed) {
    const std::uint8_t how = in.byte();
    std::int32_t row_bytes =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(packed, 0, 1 << 16)) + (how & 7);
    if ((how & 0x30) == 0x30)
        row_bytes = in.take<std::int16_t>();
    return (how & 0x40) != 0 ? -row_bytes : row_bytes;
}

std::int32_t magic_index(Fuzz_Bytes& in) {
    const std::uint8_t how = in.byte();
    if (how < 16)
        return in.take<std::int32_t>();
    const std::int32_t values[] = {245, 0, 255, 256, -1, std::numeric_limits<std::int32_t>::min()};
    return how < 64 ? values[how % std::size(values)] : in.byte();
}

// Pixel bytes: index8 pixels are the magic index with probability about density / 8, rgb32
// ones have alpha 0 as often; every other byte is random.
void fill_pixels(std::uint8_t* bytes,
                 std::size_t count,
                 bool rgb32,
                 std::int32_t magic,
                 std::uint32_t density,
                 Fill_Random& random) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(random.next());
    const std::size_t size = rgb32 ? 4 : 1;
    for (std::size_t i = 0; i + size <= count; i += size) {
        if ((random.next() & 7) >= density)
            continue;
        if (rgb32)
            bytes[i + 3] = 0;
        else if (magic >= 0 && magic <= 255)
            bytes[i] = static_cast<std::uint8_t>(magic);
    }
}

struct Writer_Rig {
    Writer_Rig() : downstream(&owner, settled()), renderer(&downstream) {
        for (std::int32_t k = 0; k < 256; ++k)
            state_of(renderer).inverse_index[k] = static_cast<std::uint8_t>(k * 7 + 3);
        state_of(renderer).inverse_ready = true;
    }
    static VX_Renderer_Options settled() {
        VX_Renderer_Options options;
        options.set_color_system(VX_True_Color);
        options.set_window_size({640, 480});
        return options;
    }

    VX_Owner owner;
    Recording_Renderer downstream;
    Image_Filter_Renderer renderer;
    VX_Rendition rendition;
};

std::string rectangle_text(const VX_DCI_Point& start, const VX_DCI_Point& end, std::int32_t rb) {
    std::ostringstream text;
    text << "start (" << start.x << ", " << start.y << "), end (" << end.x << ", " << end.y
         << "), row bytes " << rb;
    return text.str();
}

// The colour-buffer writers: the eight writers with any pattern origin, or the two handlers
// with any draw mode. Only the part of the rectangle inside the buffer has pixel memory
// behind it: the writers clip before they read, so a read outside that part is caught.
std::string buffered_case(Fuzz_Bytes& in, Writer_Rig& rig, bool rgb32) {
    Image_Filter_Renderer& r = rig.renderer;
    const std::int32_t size = rgb32 ? 4 : 1;
    const std::int32_t width = in.int_in(1, 40), height = in.int_in(1, 24);
    const std::uint8_t setup = in.byte();
    // Writers 0..7: plain, hatched, masked, masked hatched (twice over); 8, 9: the handlers.
    const std::int32_t writer = in.int_in(0, 9);
    const bool masked_writer = writer < 8 && writer % 4 >= 2;
    const bool hatched_writer = writer < 8 && writer % 2 == 1;
    const std::int32_t draw_mode =
            (setup & 0x80) != 0 ? in.take<std::int32_t>() : VX_Rendition::plain_draw_mode;
    const bool handler_hatched = draw_mode != VX_Rendition::plain_draw_mode;
    const VX_DCI_Point start{corner(in), corner(in), 0.0f};
    VX_DCI_Point end{corner(in), corner(in), 0.0f};
    if ((setup & 0x40) == 0) {
        // Mostly a plausible extent from start, where it fits int32.
        const std::int64_t x = std::int64_t{start.x} + in.int_in(-2, 60);
        const std::int64_t y = std::int64_t{start.y} - in.int_in(-2, 40);
        if (x >= std::numeric_limits<std::int32_t>::min() &&
            x <= std::numeric_limits<std::int32_t>::max())
            end.x = static_cast<std::int32_t>(x);
        if (y >= std::numeric_limits<std::int32_t>::min() &&
            y <= std::numeric_limits<std::int32_t>::max())
            end.y = static_cast<std::int32_t>(y);
    }
    const VX_DCI_Point origin =
            writer < 8 && (setup & 0x20) != 0 ? VX_DCI_Point{corner(in), corner(in), 0.0f} : start;
    state_of(r).magic_color_index = magic_index(in);
    const std::uint32_t density = in.byte() % 9;
    Fill_Random random(in.take<std::uint32_t>());
    // Now and then a colour buffer of a format the writer must not read.
    const std::uint8_t odd_formats = in.byte();
    const bool own_format = (odd_formats & 7) != 7;

    auto* guarded = new Guarded_Image(
            width, height, rgb32 == own_format ? VX_Image_Format_RGB32 : VX_Image_Format_Index8,
            random.next());
    state_of(r).color_buffer = guarded;

    // The mask: in a cache, found by the rendition's clip region at the window size, or built
    // for another region, so that the writer has the cache build the region's mask itself.
    const bool with_cache = (setup & 1) != 0;
    const bool with_clip = (setup & 2) != 0;
    const bool rebuilt = with_cache && with_clip && (setup & 0x10) != 0;
    if (rebuilt) {
        rig.rendition.clip_region = fuzzed_contours(in, 0.5f, 16.0f);
        state_of(r).window_width = in.int_in(-1, 48);
        state_of(r).window_height = in.int_in(-1, 28);
    } else if (with_clip) {
        // A triangle: a rectangle would be clipped without the mask.
        const VX_Point corners[3] = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}};
        rig.rendition.clip_region = VX_Contour_Set(3, corners, true);
    }
    if (with_cache) {
        const std::int32_t mask_width = (setup & 4) != 0 ? in.int_in(1, 48) : width;
        const std::int32_t mask_height = (setup & 8) != 0 ? in.int_in(1, 28) : height;
        VX_Handle<Mask_Cache> cache = Mask_Cache::create();
        state_of(r).mask_cache = cache;
        const std::optional<Seeded_Mask> seeded = seed_mask(*cache, mask_width, mask_height);
        if (!seeded)
            return "no mask could be seeded";
        if (with_clip && !rebuilt) {
            rig.rendition.clip_region = seeded->region;
            state_of(r).window_width = mask_width;
            state_of(r).window_height = mask_height;
        }
        // All clear, all set, random bits, or runs of whole clear and set bytes, over every
        // byte of the rows: where the mask's extents say set, the writer must not look.
        const std::uint8_t bits = in.byte() % 4;
        for (std::int32_t y = 0; y < mask_height; ++y) {
            std::uint8_t* row = seeded->view.row_start(y).byte;
            for (std::ptrdiff_t b = 0; b < seeded->view.row_step; ++b) {
                const std::uint32_t r32 = random.next();
                const std::uint8_t byte_values[] = {0x00, 0xFF, static_cast<std::uint8_t>(r32),
                                                    (r32 & 0x100) != 0 ? std::uint8_t{0xFF}
                                                                       : std::uint8_t{0x00}};
                row[b] = byte_values[bits];
            }
        }
        seeded->runs_from_bits();
    }
    // The part of the rectangle inside the buffer, and the bytes it reads.
    const std::int64_t x_lo = std::max<std::int64_t>(start.x, 0);
    const std::int64_t x_hi = std::min<std::int64_t>(end.x, width - 1);
    const std::int64_t y_hi = std::min<std::int64_t>(start.y, height - 1);
    const std::int64_t y_lo = std::max<std::int64_t>(end.y, 0);
    const bool visible = x_lo <= x_hi && y_lo <= y_hi;
    std::int32_t row_bytes = row_bytes_for(in, (x_hi - x_lo + 1) * size);
    const std::int64_t i0 = x_lo - start.x, i1 = x_hi - start.x;
    const std::int64_t k0 = start.y - y_hi, k1 = start.y - y_lo;
    // Keeps the first visible pixel's offset, and with it the pointer the writer is handed,
    // well inside the address space.
    if (visible && std::max(k0, k1) * std::abs(std::int64_t{row_bytes}) > (std::int64_t{1} << 40))
        row_bytes %= 256;
    std::vector<std::uint8_t> memory(1);
    const std::uint8_t* pixels = memory.data();
    const std::uint8_t* first = memory.data();
    if (visible) {
        const std::int64_t low = i0 * size + std::min(k0 * row_bytes, k1 * row_bytes);
        const std::int64_t high = i1 * size + size + std::max(k0 * row_bytes, k1 * row_bytes);
        memory.assign(static_cast<std::size_t>(high - low), 0);
        fill_pixels(memory.data(), memory.size(), rgb32, state_of(r).magic_color_index, density,
                    random);
        pixels = reinterpret_cast<const std::uint8_t*>(
                reinterpret_cast<std::uintptr_t>(memory.data()) - static_cast<std::uintptr_t>(low));
        first = memory.data() + (i0 * size + k0 * row_bytes - low);
    }

    const Reference_Picture before = guarded->contents();
    const std::int32_t count = guarded->reference_count;
    const std::size_t calls_before = rig.downstream.calls.size();
    const auto* rgb = reinterpret_cast<const VX_RGB32*>(pixels);
    const VX_Rendition* q = &rig.rendition;
    if (writer < 8) {
        image_writer({false, rgb32, hatched_writer, masked_writer})
                .write(r, {q, start, end, row_bytes, pixels, origin});
    } else {
        rig.rendition.draw_mode = draw_mode;
        if (rgb32)
            Image_Filter_Renderer::draw_rgb32_buffered(&r, q, &start, &end, row_bytes, rgb, 4,
                                                       nullptr);
        else
            Image_Filter_Renderer::draw_index8_buffered(&r, q, &start, &end, row_bytes, pixels);
    }

    const bool hatched = writer < 8 ? hatched_writer : handler_hatched;
    // The mask the writer read: the one the cache holds for the clip region at the window size
    // after the call, which the writer had it build. Every writer draws unclipped without a clip
    // region or without a cache. In a window without pixels (0 or less either way) every clip
    // lets nothing through, and nothing is handed on. Otherwise an unmasked writer clips a
    // rectangle clip, or one with nothing inside the window, without the cache; any other clip
    // whose mask the cache could not build is handed downstream and leaves the buffer alone.
    const bool clipped = rig.rendition.clip_region && state_of(r).mask_cache;
    const bool no_window = state_of(r).window_width <= 0 || state_of(r).window_height <= 0;
    const std::optional<Mask_View> mask_view =
            clipped && !no_window ? state_of(r).mask_cache->find(rig.rendition.clip_region,
                                                                 state_of(r).window_width,
                                                                 state_of(r).window_height)
                                  : std::nullopt;
    std::optional<Clip_Rect> arithmetic;
    if (clipped && no_window)
        arithmetic = Clip_Rect{0, 0, 0, 0};
    else if (clipped && !masked_writer && !mask_view)
        arithmetic = clip_without_mask(*rig.rendition.clip_region, state_of(r).window_width,
                                       state_of(r).window_height);
    const bool handed_on = clipped && !arithmetic && !mask_view;
    const bool masked = arithmetic || mask_view;
    Reference_Mask reference_mask;
    const Clip_Rect rectangle = arithmetic.value_or(Clip_Rect{0, 0, 0, 0});
    for (std::int32_t y = 0; y < rectangle.bottom; ++y) {
        reference_mask.emplace_back();
        for (std::int32_t x = 0; x < rectangle.right; ++x)
            reference_mask.back().push_back(x < rectangle.left || y < rectangle.top);
    }
    for (std::int32_t y = 0; mask_view && y < mask_view->height; ++y) {
        reference_mask.emplace_back();
        for (std::int32_t x = 0; x < mask_view->width; ++x)
            reference_mask.back().push_back(!lets_through(*mask_view, x, y));
    }
    Reference_Picture expected = before;
    // What the image would store unclipped: a handed-on image that would store anything must
    // reach the downstream.
    Reference_Picture unclipped = before;
    if (visible && own_format) {
        const Reference_Image part{
                {static_cast<std::int32_t>(x_lo), static_cast<std::int32_t>(y_hi), 0.0f},
                {static_cast<std::int32_t>(x_hi), static_cast<std::int32_t>(y_lo), 0.0f},
                row_bytes,
                first};
        const VX_DCI_Point part_origin{
                static_cast<std::int32_t>(static_cast<std::uint32_t>(origin.x) +
                                          static_cast<std::uint32_t>(i0)),
                static_cast<std::int32_t>(static_cast<std::uint32_t>(origin.y) -
                                          static_cast<std::uint32_t>(k0)),
                0.0f};
        reference_buffered_write(unclipped, part, rgb32, hatched, part_origin,
                                 state_of(r).magic_color_index, state_of(r).inverse_index, nullptr);
        if (!handed_on)
            reference_buffered_write(expected, part, rgb32, hatched, part_origin,
                                     state_of(r).magic_color_index, state_of(r).inverse_index,
                                     masked ? &reference_mask : nullptr);
    }

    const std::string what =
            std::string(rgb32 ? "rgb32" : "index8") + " writer " + std::to_string(writer) +
            ", buffer " + std::to_string(width) + " x " + std::to_string(height) + ", " +
            rectangle_text(start, end, row_bytes) + ", origin (" + std::to_string(origin.x) + ", " +
            std::to_string(origin.y) + "), magic " + std::to_string(state_of(r).magic_color_index) +
            (hatched ? ", hatched" : "") + (masked ? ", masked" : "") +
            (arithmetic ? ", clipped to a rectangle" : "") + (handed_on ? ", handed on" : "") +
            (mask_view ? ", mask " + std::to_string(mask_view->width) + " x " +
                                 std::to_string(mask_view->height)
                       : "") +
            (rebuilt ? ", rebuilt for window " + std::to_string(state_of(r).window_width) + " x " +
                               std::to_string(state_of(r).window_height)
                     : "");
    if (guarded->reference_count != count)
        return "colour buffer's reference count changed: " + what;
    // A stored image sends nothing downstream; a handed-on one sends its runs there.
    const bool went_downstream = rig.downstream.calls.size() != calls_before;
    if (!handed_on && went_downstream)
        return "a stored image also went downstream: " + what;
    if (handed_on && unclipped != before && !went_downstream)
        return "a handed-on image never reached the downstream: " + what;
    if (!guarded->canaries_intact())
        return "colour buffer canary broken: " + what;
    const Reference_Picture got = guarded->contents();
    for (std::size_t y = 0; y < got.size(); ++y)
        if (got[y] != expected[y])
            return "buffered writer differs from the reference in device row " + std::to_string(y) +
                   ": " + what;
    return "";
}

// The forwarding writers, on an image whose pixel memory covers the rectangle, as the host
// promises them.
std::string forwarded_case(Fuzz_Bytes& in, Writer_Rig& rig, bool rgb32) {
    Image_Filter_Renderer& r = rig.renderer;
    const std::int32_t size = rgb32 ? 4 : 1;
    const std::uint8_t setup = in.byte();
    // Writers 0, 1: plain, hatched; 2: the handler.
    const std::int32_t writer = in.int_in(0, 2);
    const std::int32_t draw_mode =
            (setup & 0x80) != 0 ? in.take<std::int32_t>() : VX_Rendition::plain_draw_mode;
    const VX_DCI_Point start{corner(in), corner(in), 0.0f};
    // Now and then a row wide enough to cross the 2048-pixel scratch row.
    const bool long_row = (setup & 0x0C) == 0x0C;
    const std::int64_t wanted_width = long_row ? in.int_in(2040, 6200) : in.int_in(-2, 70);
    const std::int64_t wanted_rows = long_row ? in.int_in(-1, 2) : in.int_in(-2, 24);
    // The far corner where int32 can hold it, so the rectangle stays what memory covers.
    const VX_DCI_Point end{
            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    start.x + wanted_width - 1, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max())),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    start.y - wanted_rows + 1, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max())),
            0.0f};
    const std::int64_t width = std::int64_t{end.x} - start.x + 1;
    const std::int64_t rows = std::int64_t{start.y} - end.y + 1;
    state_of(r).magic_color_index = magic_index(in);
    const std::uint32_t density = in.byte() % 9;
    const std::int32_t row_bytes = row_bytes_for(in, std::max<std::int64_t>(width, 0) * size);
    Fill_Random random(in.take<std::uint32_t>());
    const std::uint8_t switches = in.byte();
    if ((switches & 3) == 1)
        r.option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, true));
    else if ((switches & 3) == 2)
        r.option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, false));
    const bool magic_switch = (switches & 3) != 2;
    if ((switches & 0x1C) == 0x1C)
        rig.downstream.remove_action(rgb32 ? 97 : 101, (switches & 0x20) != 0);

    std::vector<std::uint8_t> memory(1);
    const std::uint8_t* pixels = memory.data();
    if (width > 0 && rows > 0) {
        const std::int64_t span = (rows - 1) * std::abs(std::int64_t{row_bytes}) + width * size;
        memory.assign(static_cast<std::size_t>(span), 0);
        fill_pixels(memory.data(), memory.size(), rgb32, state_of(r).magic_color_index, density,
                    random);
        pixels = memory.data() + (row_bytes < 0 ? -(rows - 1) * row_bytes : 0);
    }

    const auto* rgb = reinterpret_cast<const VX_RGB32*>(pixels);
    const VX_Rendition* q = &rig.rendition;
    if (writer < 2) {
        image_writer({true, rgb32, writer == 1, false})
                .write(r, {q, start, end, row_bytes, pixels, start});
    } else {
        rig.rendition.draw_mode = draw_mode;
        if (rgb32)
            Image_Filter_Renderer::draw_rgb32_forwarded(&r, q, &start, &end, row_bytes, rgb, 4,
                                                        nullptr);
        else
            Image_Filter_Renderer::draw_index8_forwarded(&r, q, &start, &end, row_bytes, pixels);
    }

    const bool hatched = writer == 2 ? draw_mode != VX_Rendition::plain_draw_mode : writer == 1;
    // After the call: an indexed handler may have built the inverse palette first.
    std::vector<Recorded_Call> expected;
    if ((switches & 0x1C) != 0x1C) {
        if (writer == 2 && !rgb32 && !hatched && !magic_switch) {
            // The switch off lets a plain image through whole.
            Recorded_Call whole{};
            whole.action = 101;
            whole.start = start;
            whole.end = end;
            whole.row_bytes = row_bytes;
            if (width > 0 && rows > 0)
                for (std::int64_t k = 0; k < rows; ++k)
                    whole.pixels.insert(whole.pixels.end(), pixels + k * row_bytes,
                                        pixels + k * row_bytes + width);
            expected.push_back(whole);
        } else {
            expected = reference_forwarded_runs({start, end, row_bytes, pixels}, rgb32, hatched,
                                                state_of(r).magic_color_index,
                                                state_of(r).inverse_index);
        }
    }

    const std::vector<Recorded_Call>& got = rig.downstream.calls;
    const std::string what = std::string(rgb32 ? "rgb32" : "index8") + " forwarding writer " +
                             std::to_string(writer) + ", " + rectangle_text(start, end, row_bytes);
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " calls downstream, the reference makes " +
               std::to_string(expected.size()) + ": " + what;
    for (std::size_t c = 0; c < got.size(); ++c)
        if (!same_forwarded_call(got[c], expected[c], q))
            return "downstream call " + std::to_string(c) + " differs from the reference: " + what;
    return "";
}

} // namespace

std::string triangle_fill_case(const std::uint8_t* data, std::size_t size) {
    return counted(data, size, triangle_case);
}

std::string mask_build_case(const std::uint8_t* data, std::size_t size) {
    return counted(data, size, mask_case);
}

std::string writers_case(const std::uint8_t* data, std::size_t size) {
    return counted(data, size, [](Fuzz_Bytes& in) {
        const std::uint8_t kind = in.byte();
        Writer_Rig rig;
        const bool rgb32 = (kind & 1) != 0;
        // Mostly a ready inverse palette; else the indexed handlers build it from whatever the
        // owner's "Palette" holds: nothing, no object, another kind of object or a palette.
        if ((kind & 0x30) == 0x30) {
            state_of(rig.renderer).inverse_ready = false;
            const VX_Point corners[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
            const VX_Contour_Set not_a_palette(3, corners, true);
            const VX_Palette palette(new VX_Palette_Data);
            Fill_Random random(in.take<std::uint32_t>());
            for (VX_Palette_Entry& entry : palette->entries)
                entry.color = {static_cast<std::uint8_t>(random.next()),
                               static_cast<std::uint8_t>(random.next()),
                               static_cast<std::uint8_t>(random.next()), 255};
            VX_Counted_Object* const held[] = {
                    nullptr, const_cast<VX_Contour_Set_Data*>(not_a_palette.get()), palette.get()};
            if ((kind & 0xC0) != 0)
                rig.owner.option_table.add(
                        VX_Option("Palette", VX_Option_Enum::local, held[(kind >> 6) - 1]));
        }
        return (kind & 2) != 0 ? forwarded_case(in, rig, rgb32) : buffered_case(in, rig, rgb32);
    });
}
