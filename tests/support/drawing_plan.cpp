/*
 * Turns a seed into a plan of regions and images, draws such a plan through a window's plug-in,
 * and compares two resulting framebuffers. All random choices are made while the plan is built,
 * from one generator, so drawing it takes no further random numbers. A chain builds its window and
 * converts the regions once, and each image then picks its region by index.
 */
#include "tests/support/drawing_plan.h"

#include <sstream>

#include "host/contract/vx_rendition.h"

#include "tests/support/contour_sets.h"
#include "tests/support/random_cases.h"

namespace {

// Whole or half pixels, some past the window's edges.
float coordinate(Random_Case& random, std::int32_t size) {
    // For a size of 72 the result lies between -4 and 76, in steps of a half.
    return static_cast<float>(random.pick(-8, 2 * size + 8)) / 2.0f;
}

std::vector<std::vector<VX_Point>> random_region(Random_Case& random) {
    std::vector<std::vector<VX_Point>> contours(static_cast<std::size_t>(random.pick(1, 3)));
    for (std::vector<VX_Point>& contour : contours) {
        if (random.one_in(2)) {
            const float x0 = coordinate(random, plan_window.x / 2);
            const float y0 = coordinate(random, plan_window.y / 2);
            // The far corner is an offset from the near one and may be zero or negative, so a
            // rectangle can be empty or have its corners in reverse order.
            const float x1 = x0 + coordinate(random, plan_window.x);
            const float y1 = y0 + coordinate(random, plan_window.y);
            contour = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        } else {
            // Self-intersecting as often as not.
            for (std::int32_t i = random.pick(3, 7); i > 0; --i)
                contour.push_back(
                        {coordinate(random, plan_window.x), coordinate(random, plan_window.y), 0});
        }
    }
    return contours;
}

Planned_Image random_image(Random_Case& random, const Drawing_Plan& plan) {
    Planned_Image image;
    image.rgb32 = random.one_in(2);
    image.hatched = random.one_in(3);
    const auto regions = static_cast<std::int32_t>(plan.regions.size());
    // Needs at least one region in the plan already, since the index is picked from those present.
    image.region = random.one_in(5) ? -1 : random.pick(0, regions - 1);
    image.establish_first = random.one_in(12);
    // Mostly inside the window, now and then over one of its edges.
    const std::int32_t columns = random.pick(1, plan_window.x / 2 + 8);
    // Picked before the start, whose lowest y depends on it: rows run downwards, so a start of y =
    // rows - 6 puts the last row at y = -5.
    const std::int32_t rows = random.pick(1, plan_window.y / 2 + 8);
    image.start = {random.pick(-6, plan_window.x - 2), random.pick(rows - 6, plan_window.y + 4),
                   0.0f};
    image.end = {image.start.x + columns - 1, image.start.y - rows + 1, 0.0f};
    const std::int32_t size = image.rgb32 ? 4 : 1;
    // Padding is in whole pixels: 10 RGB32 columns with 2 spare make 48 bytes. The transparency
    // loop below steps by pixel size straight across row ends and relies on this.
    image.row_bytes = size * (columns + (random.one_in(3) ? random.pick(1, 3) : 0));
    image.pixels.resize(static_cast<std::size_t>(image.row_bytes * rows));
    for (std::uint8_t& byte : image.pixels)
        byte = static_cast<std::uint8_t>(random.pick(0, 255));
    // A quarter of the pixels transparent: alpha 0, or the magic colour.
    for (std::size_t at = 0; at < image.pixels.size(); at += static_cast<std::size_t>(size)) {
        if (!random.one_in(4))
            continue;
        if (image.rgb32)
            image.pixels[at + 3] = 0;
        else
            image.pixels[at] = static_cast<std::uint8_t>(plan.magic_color);
    }
    return image;
}

} // namespace

// The order of the picks is part of what a seed means: adding or moving one changes the plans of
// existing seeds. The image count is used last, so a longer plan begins with the same images as a
// shorter one.
Drawing_Plan make_drawing_plan(std::uint32_t seed, std::int32_t image_count) {
    Random_Case random(seed);
    Drawing_Plan plan;
    plan.seed = seed;
    plan.color_system = random.one_in(3) ? VX_Mapped_Color : VX_True_Color;
    plan.publish_color_buffer = !random.one_in(4);
    plan.magic_color = random.pick(0, 255);
    for (VX_RGB32& color : plan.palette)
        color = {static_cast<std::uint8_t>(random.pick(0, 255)),
                 static_cast<std::uint8_t>(random.pick(0, 255)),
                 static_cast<std::uint8_t>(random.pick(0, 255)), 255};
    for (std::int32_t r = random.pick(1, 4); r > 0; --r)
        plan.regions.push_back(random_region(random));
    for (std::int32_t n = 0; n < image_count; ++n)
        plan.images.push_back(random_image(random, plan));
    return plan;
}

namespace {

Window_Settings window_of(const Drawing_Plan& plan, VX_Palette_Data& palette) {
    for (std::int32_t i = 0; i < VX_Palette_Data::entry_count; ++i)
        palette.entries[i].color = plan.palette[i];
    return {plan.color_system, plan_window.x, plan_window.y, plan.publish_color_buffer, &palette};
}

} // namespace

// palette_ is declared ahead of window_, so it already exists when window_of fills it and passes
// its address on.
Plan_Chain::Plan_Chain(const Drawing_Plan& plan) : window_(window_of(plan, palette_)) {
    // Without a plug-in the regions stay empty, and drawing a clipped image would then throw from
    // at().
    if (!window_.make_plugin())
        return;
    window_.ask_for(true, plan.magic_color);
    for (const auto& contours : plan.regions)
        regions_.push_back(contour_set(contours));
}

void Plan_Chain::hand_on_options_of(const VX_Renderer_Data& source) {
    window_.plugin().option_table.inherit(source.option_table);
}

// The rendition is new for each image, so no clip region or draw mode carries over from the one
// before. establish_first is not acted on here; the caller has to see to it before the call.
void Plan_Chain::draw(const Planned_Image& image) const {
    VX_Rendition rendition;
    if (image.hatched)
        rendition.draw_mode = VX_Rendition::plain_draw_mode + 1;
    if (image.region >= 0)
        rendition.clip_region = regions_.at(static_cast<std::size_t>(image.region));
    window_.draw(rendition, image.start, image.end, image.row_bytes, image.pixels.data(),
                 image.rgb32);
}

// Bytes {1, 2, 3} against {1, 9, 4} give "first at byte 1: 2 drawn, 9 replayed; 2 bytes differ".
// Sizes are compared first because the loop indexes both by the length of one.
std::string framebuffer_difference(const std::vector<std::uint8_t>& drawn,
                                   const std::vector<std::uint8_t>& replayed) {
    if (drawn.size() != replayed.size())
        return "sizes differ: " + std::to_string(drawn.size()) + " and " +
               std::to_string(replayed.size());
    std::ostringstream text;
    std::int64_t differing = 0;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn[at] == replayed[at])
            continue;
        if (differing++ == 0)
            text << "first at byte " << at << ": " << int{drawn[at]} << " drawn, "
                 << int{replayed[at]} << " replayed";
    }
    if (differing != 0)
        text << "; " << differing << " bytes differ";
    return text.str();
}
