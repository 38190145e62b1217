#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "module/image_filter_renderer.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/renderer_state.h"
#include "tests/support/window_chain.h"

namespace {

using Chain = Window_Chain;

// A coordinate of a clip region: whole pixels, half pixels (where rounding ties live) or
// anywhere in between.
float coordinate(Random_Case& random, std::int32_t low, std::int32_t high) {
    switch (random.pick(0, 2)) {
    case 0:
        return static_cast<float>(random.pick(low, high));
    case 1:
        return static_cast<float>(random.pick(2 * low, 2 * high)) / 2.0f;
    default:
        return random.between(static_cast<float>(low), static_cast<float>(high));
    }
}

std::string describe(const VX_Contour_Set_Data& region) {
    std::ostringstream text;
    for (std::int32_t c = 0; c < region.contour_count(); ++c) {
        text << (c == 0 ? "" : " |");
        for (std::int32_t p = 0; p < region.point_count(c); ++p)
            text << " (" << region.contour(c)[p].x << "," << region.contour(c)[p].y << ")";
    }
    return text.str();
}

// A clip region of one to four contours: random polygons (self-intersecting as often as not),
// rectangles that may sit inside an earlier contour as holes, slivers without area, all
// reaching past the window now and then; some regions lie wholly outside it.
VX_Contour_Set random_region(Random_Case& random, std::int32_t width, std::int32_t height) {
    std::vector<std::vector<VX_Point>> shapes;
    const bool outside = random.one_in(8);
    const std::int32_t dx = outside ? width + random.pick(1, 50) * (random.one_in(2) ? 1 : -1) : 0;
    const std::int32_t contours = random.pick(1, 4);
    for (std::int32_t c = 0; c < contours; ++c) {
        const std::int32_t kind = random.pick(0, 5);
        if (kind <= 2) {
            // Now and then a polygon reaches thousands of pixels past the window.
            const std::int32_t reach = random.one_in(6) ? 4000 : 0;
            std::vector<VX_Point>& points = shapes.emplace_back();
            for (std::int32_t i = random.pick(3, 9); i > 0; --i)
                points.push_back(
                        {coordinate(random, -width / 2 - 3 - reach, width + width / 2 + 3 + reach) +
                                 static_cast<float>(dx),
                         coordinate(random, -height / 2 - 3 - reach,
                                    height + height / 2 + 3 + reach),
                         0.0f});
        } else if (kind <= 4) {
            // Nested rectangles: drawn from a shrinking range, later ones tend to be holes.
            const std::int32_t x_inset = c * width / 10;
            const std::int32_t y_inset = c * height / 10;
            const float x0 = coordinate(random, -5 + x_inset, width / 2);
            const float x1 = coordinate(random, width / 2, width + 5 - x_inset);
            const float y0 = coordinate(random, -5 + y_inset, height / 2);
            const float y1 = coordinate(random, height / 2, height + 5 - y_inset);
            std::vector<VX_Point>& points = shapes.emplace_back();
            for (const VX_Point& corner : {VX_Point{x0, y0, 0}, VX_Point{x1, y0, 0},
                                           VX_Point{x1, y1, 0}, VX_Point{x0, y1, 0}})
                points.push_back({corner.x + static_cast<float>(dx), corner.y, 0.0f});
        } else {
            // A sliver: three points on one line, or two coinciding.
            const float x = coordinate(random, 0, width);
            const float y = coordinate(random, 0, height);
            const float step = coordinate(random, 0, 10);
            shapes.push_back({{x + static_cast<float>(dx), y, 0.0f},
                              {x + step + static_cast<float>(dx), y + step, 0.0f},
                              {x + 2 * step + static_cast<float>(dx), y + 2 * step, 0.0f}});
        }
    }
    return contour_set(shapes);
}

// A rectangle of the image: mostly over the window, often hanging over one or more of its
// edges, now and then covering it with room to spare, lying wholly outside it (beside it or
// very far away) or empty.
void random_rectangle(Random_Case& random,
                      std::int32_t width,
                      std::int32_t height,
                      VX_DCI_Point& start,
                      VX_DCI_Point& end) {
    std::int32_t columns = random.pick(1, width + 12);
    std::int32_t rows = random.pick(1, height + 12);
    std::int32_t x = random.pick(-columns - 4, width + 4);
    std::int32_t y = random.pick(-4, height + rows + 4); // the top row
    switch (random.pick(0, 15)) {
    case 0: // over the whole window
        x = -random.pick(0, 6);
        y = height - 1 + random.pick(0, 6);
        columns = width - x + random.pick(0, 6);
        rows = y + 1 + random.pick(0, 6);
        break;
    case 1: // beside the window, left or right
        x = random.one_in(2) ? -columns - random.pick(0, 3) : width + random.pick(0, 3);
        break;
    case 2: // above or below
        y = random.one_in(2) ? -1 - random.pick(0, 3) : height + rows - 1 + random.pick(0, 3);
        break;
    case 3: // far away
        x = random.one_in(2) ? 2'000'000'000 : -2'000'000'000;
        y = random.one_in(2) ? 1'900'000'000 : -1'900'000'000;
        break;
    case 4: // empty: no column, or no row
        if (random.one_in(2))
            columns = random.pick(-2, 0);
        else
            rows = random.pick(-2, 0);
        break;
    default:
        break;
    }
    start = {x, y, 0.0f};
    end = {x + columns - 1, y - rows + 1, 0.0f};
}

// The pixels of one image in their own storage, rows top-down from start.y, stored upwards
// when row_bytes is negative and padded now and then; pixels points at image row 0.
struct Source_Image {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* pixels = nullptr;
    std::int32_t row_bytes = 0;
};

Source_Image random_pixels(Random_Case& random,
                           std::int32_t columns,
                           std::int32_t rows,
                           bool rgb32,
                           std::int32_t magic) {
    const std::int32_t size = rgb32 ? 4 : 1;
    const std::int32_t used_columns = std::max(columns, 0);
    const std::int32_t used_rows = std::max(rows, 1);
    const std::int32_t stride = size * (used_columns + (random.one_in(3) ? random.pick(1, 5) : 0));
    const bool upwards = random.one_in(3);
    Source_Image image;
    // Never empty, so that an empty rectangle still has a pointer to hand over.
    image.storage.resize(static_cast<std::size_t>(std::max(stride * used_rows, 4)));
    for (std::uint8_t& byte : image.storage)
        byte = static_cast<std::uint8_t>(random.pick(0, 255));
    // How much of the image is transparent: nothing, some, most or all of it.
    const std::int32_t transparency = random.pick(0, 4);
    for (std::int32_t k = 0; k < std::max(rows, 0); ++k) {
        std::uint8_t* row = image.storage.data() + static_cast<std::ptrdiff_t>(k) * stride;
        for (std::int32_t i = 0; i < used_columns; ++i) {
            std::uint8_t* pixel = row + i * size;
            const bool transparent = random.pick(0, 3) < transparency;
            if (rgb32) {
                // Alpha 0 with colour left in place; opaque ones mostly solid, a few faint.
                pixel[3] = transparent        ? 0
                           : random.one_in(3) ? static_cast<std::uint8_t>(random.pick(1, 255))
                                              : 255;
            } else if (transparent && magic >= 0 && magic <= 255) {
                pixel[0] = static_cast<std::uint8_t>(magic);
            }
        }
    }
    if (upwards) {
        image.row_bytes = -stride;
        // Image row k sits k rows before the last one.
        std::vector<std::uint8_t> reversed(image.storage.size());
        for (std::int32_t k = 0; k < used_rows && stride > 0; ++k)
            std::memcpy(reversed.data() + static_cast<std::ptrdiff_t>(used_rows - 1 - k) * stride,
                        image.storage.data() + static_cast<std::ptrdiff_t>(k) * stride,
                        static_cast<std::size_t>(stride));
        image.storage = std::move(reversed);
        image.pixels = image.storage.data() + static_cast<std::ptrdiff_t>(used_rows - 1) * stride;
    } else {
        image.row_bytes = stride;
        image.pixels = image.storage.data();
    }
    return image;
}

// The host image a higher-level primitive carries: the same pixels, rows top-down and tightly
// packed, as the host stores them.
VX_Shared_Image
host_image(const Source_Image& image, std::int32_t columns, std::int32_t rows, bool rgb32) {
    const std::int32_t row_size = columns * (rgb32 ? 4 : 1);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(row_size * rows));
    for (std::int32_t k = 0; k < rows; ++k)
        std::memcpy(packed.data() + static_cast<std::ptrdiff_t>(k) * row_size,
                    image.pixels + static_cast<std::ptrdiff_t>(k) * image.row_bytes,
                    static_cast<std::size_t>(row_size));
    return VX_Shared_Image(columns, rows, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 0,
                           packed.data(), false);
}

// Through the plug-in's own action table: actions 97 and 101, or now and then action 91, whose
// standard decomposition hands the host image on to them.
void draw(Image_Filter_Renderer& plugin,
          const VX_Rendition& rendition,
          const VX_DCI_Point& start,
          const VX_DCI_Point& end,
          const Source_Image& image,
          bool rgb32,
          bool as_host_image) {
    if (as_host_image) {
        const VX_Shared_Image host =
                host_image(image, end.x - start.x + 1, start.y - end.y + 1, rgb32);
        ASSERT_TRUE(host);
        ASSERT_TRUE(vx_call_action<VX_Actions::Draw_DCI_Image>(plugin, &rendition, &start, &host));
    } else if (rgb32) {
        ASSERT_TRUE(vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                plugin, &rendition, &start, &end, image.row_bytes,
                reinterpret_cast<const VX_RGB32*>(image.pixels), VX_Run_Channel_Count,
                &VX_Run_Packing));
    } else {
        ASSERT_TRUE(vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(
                plugin, &rendition, &start, &end, image.row_bytes, image.pixels));
    }
}

// Empty when the two framebuffers agree byte for byte; otherwise where they first differ and
// how many pixels do.
std::string difference(const VX_Image_Data& buffered, const VX_Image_Data& forwarded) {
    const std::int32_t size = buffered.format == VX_Image_Format_Index8 ? 1 : 4;
    std::ostringstream text;
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < buffered.height; ++y)
        for (std::int32_t x = 0; x < buffered.width; ++x) {
            const std::uint8_t* a = buffered.rows[y] + x * size;
            const std::uint8_t* b = forwarded.rows[y] + x * size;
            if (std::memcmp(a, b, static_cast<std::size_t>(size)) == 0)
                continue;
            if (differing++ == 0) {
                text << "first at (" << x << "," << y << "): colour buffer";
                for (std::int32_t j = 0; j < size; ++j)
                    text << ' ' << int{a[j]};
                text << ", forwarded";
                for (std::int32_t j = 0; j < size; ++j)
                    text << ' ' << int{b[j]};
            }
        }
    if (differing != 0)
        text << "; " << differing << " pixels differ";
    return text.str();
}

class End_To_End : public Host_Test {};

// Plain drawing reaches the same pixels whether the plug-in writes them into the colour buffer
// through its masks or forwards runs that the framebuffer clips itself, in both colour
// systems: the masks and the host's clip coverage agree, both clip rectangles to the window,
// and both drop the same transparent pixels. In mapped colour 32-bit images are mapped to the
// palette by the host's standard routine first and reach the plug-in's indexed handler in
// both chains.
TEST_F(End_To_End, colour_buffer_and_forwarded_runs_draw_the_same_framebuffer) {
    for_each_random_case(300, [&](Random_Case& random) {
        const VX_Color_System system = random.seed() % 2 == 0 ? VX_True_Color : VX_Mapped_Color;
        // Mostly small windows; some wide enough for mask rows of several 64-bit words.
        const std::int32_t width = random.one_in(5) ? random.pick(1, 200) : random.pick(1, 70);
        const std::int32_t height = random.pick(1, 50);
        const std::int32_t magic_choices[] = {245, 0, 255, random.pick(0, 255), 300, -1};
        const std::int32_t magic =
                magic_choices[random.one_in(12) ? random.pick(4, 5) : random.pick(0, 3)];
        VX_Palette_Data palette;
        for (VX_Palette_Entry& entry : palette.entries)
            entry.color = {static_cast<std::uint8_t>(random.pick(0, 255)),
                           static_cast<std::uint8_t>(random.pick(0, 255)),
                           static_cast<std::uint8_t>(random.pick(0, 255)), 255};

        std::ostringstream log;
        log << (system == VX_Mapped_Color ? "mapped" : "true") << " colour, window " << width
            << " x " << height << ", magic " << magic << "\n";

        const Chain buffered({system, width, height, true, &palette}, magic);
        const Chain forwarded({system, width, height, false, &palette}, magic);
        // Only a magic colour outside 0..255 keeps mapped colour from the colour buffer: its
        // establishment stops early, and both chains leave images to the framebuffer's actions.
        const bool writes_buffer = system != VX_Mapped_Color || (magic >= 0 && magic <= 255);
        ASSERT_EQ(static_cast<bool>(state_of(buffered.plugin()).color_buffer), writes_buffer);
        ASSERT_FALSE(state_of(forwarded.plugin()).color_buffer);
        const VX_Image_Data& target = buffered.pixels();
        ASSERT_EQ(target.width, width);
        ASSERT_EQ(forwarded.pixels().width, width);
        const std::int32_t pixel_size = system == VX_Mapped_Color ? 1 : 4;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t j = 0; j < width * pixel_size; ++j)
                target.rows[y][j] = forwarded.pixels().rows[y][j] =
                        static_cast<std::uint8_t>(random.pick(0, 255));

        // Up to seven regions, so that images share them and the four-entry caches recycle.
        std::vector<VX_Contour_Set> regions(static_cast<std::size_t>(random.pick(0, 7)));
        for (std::size_t r = 0; r < regions.size(); ++r) {
            regions[r] = random_region(random, width, height);
            ASSERT_TRUE(regions[r]);
            log << "  region " << r << ":" << describe(*regions[r]) << "\n";
        }

        const std::int32_t images = random.pick(1, 14);
        for (std::int32_t n = 0; n < images; ++n) {
            if (random.one_in(12)) {
                // A new establishment empties both mask caches.
                buffered.plugin().establish_all();
                forwarded.plugin().establish_all();
                log << "  established again\n";
            }
            const bool rgb32 = random.one_in(2);
            VX_DCI_Point start{}, end{};
            random_rectangle(random, width, height, start, end);
            const Source_Image image =
                    random_pixels(random, end.x - start.x + 1, start.y - end.y + 1, rgb32, magic);
            VX_Rendition rendition;
            const std::int32_t region =
                    regions.empty() || random.one_in(4)
                            ? -1
                            : random.pick(0, static_cast<std::int32_t>(regions.size()) - 1);
            if (region >= 0)
                rendition.clip_region = regions[static_cast<std::size_t>(region)];
            log << "  " << (rgb32 ? "rgb32" : "index8") << " (" << start.x << "," << start.y
                << ")-(" << end.x << "," << end.y << ") row_bytes " << image.row_bytes;
            if (region >= 0)
                log << ", region " << region;
            const bool as_host_image = end.x >= start.x && start.y >= end.y &&
                                       std::abs(start.x) < 1000 && std::abs(start.y) < 1000 &&
                                       random.one_in(6);
            if (as_host_image)
                log << ", as a host image";
            log << "\n";
            draw(buffered.plugin(), rendition, start, end, image, rgb32, as_host_image);
            draw(forwarded.plugin(), rendition, start, end, image, rgb32, as_host_image);
        }

        const std::string differs = difference(buffered.pixels(), forwarded.pixels());
        ASSERT_TRUE(differs.empty()) << log.str() << differs;
    });
}

// A clip region covering the window lets every pixel of it through, its last column and row
// included, whichever way it is clipped: the window's own rectangle through the rectangle's
// arithmetic, a rectangle past every edge, a triangle over it all through a mask, and each of
// them by the host's coverage when the plug-in forwards runs.
TEST_F(End_To_End, a_region_covering_the_window_draws_every_pixel_of_it) {
    const VX_Int_XY sizes[] = {{1, 1}, {33, 17}, {64, 2}, {65, 40}, {200, 3}};
    for (const VX_Int_XY size : sizes) {
        const std::int32_t w = size.x, h = size.y;
        const auto right = static_cast<float>(w), top = static_cast<float>(h);
        const VX_Contour_Set regions[] = {
                rectangle_region(0, 0, right, top),
                rectangle_region(-3.5f, -2, right + 9, top + 0.4f),
                contour_set({{{-1, -1, 0}, {2 * right + 2, -1, 0}, {-1, 2 * top + 2, 0}}}),
        };
        const std::vector<VX_RGB32> image(static_cast<std::size_t>(w * h), {10, 20, 30, 255});
        for (const bool publish : {true, false})
            for (std::size_t r = 0; r < std::size(regions); ++r) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", region " +
                             describe(*regions[r]) + (publish ? ", colour buffer" : ", runs"));
                const Chain chain({VX_True_Color, w, h, publish}, 0);
                VX_Rendition rendition;
                rendition.clip_region = regions[r];
                chain.draw(rendition, {0, h - 1, 0}, {w - 1, 0, 0}, 4 * w,
                           reinterpret_cast<const std::uint8_t*>(image.data()), true);
                std::int32_t drawn = 0;
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x)
                        drawn += std::memcmp(chain.pixels().rows[y] + 4 * x, image.data(), 4) == 0;
                EXPECT_EQ(drawn, w * h);
            }
    }
}

} // namespace
