#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_types.h"

#include "tests/support/window_chain.h"

// A seeded sequence of clipped images, drawn the same way by a thread of a stress test and
// by its single-thread replay: everything that decides the pixels comes from the seed.
struct Planned_Image {
    bool rgb32 = false;
    bool hatched = false;
    // Index into Drawing_Plan::regions, or -1 for an unclipped image.
    std::int32_t region = -1;
    // Establish the renderer again just before this image, which empties its mask cache.
    bool establish_first = false;
    VX_DCI_Point start{};
    VX_DCI_Point end{};
    std::int32_t row_bytes = 0;
    std::vector<std::uint8_t> pixels;
};

struct Drawing_Plan {
    std::uint32_t seed = 0;
    VX_Color_System color_system = VX_True_Color;
    bool publish_color_buffer = true;
    std::int32_t magic_color = 245;
    VX_RGB32 palette[VX_Palette_Data::entry_count]{};
    // Each region is a list of contours, each a list of corners.
    std::vector<std::vector<std::vector<VX_Point>>> regions;
    std::vector<Planned_Image> images;
};

// Renderers that share one mask cache are expected to share one window size, so every plan
// draws into a window of this size.
inline constexpr VX_Int_XY plan_window = {72, 40};

Drawing_Plan make_drawing_plan(std::uint32_t seed, std::int32_t image_count);

// One window of a host drawing a plan: the plan's colours and window, the plug-in made by the
// module's factory with "Use Mask" on and the plan's magic colour. Nothing is established on
// construction.
class Plan_Chain {
public:
    explicit Plan_Chain(const Drawing_Plan& plan);

    VX_Renderer_Data& plugin() const { return window_.plugin(); }
    // Gives the plug-in the inherited options of source's requested ones, "Mask Cache" among
    // them, as a host does for a window that is to share what another one published.
    void hand_on_options_of(const VX_Renderer_Data& source);
    // Draws one planned image through the plug-in's own action table.
    void draw(const Planned_Image& image) const;
    std::vector<std::uint8_t> framebuffer_bytes() const { return window_.framebuffer_bytes(); }
    // Destroys the plug-in renderer alone; the framebuffer stays readable.
    void destroy_plugin() { window_.destroy_plugin(); }

private:
    // Read only while the window is built.
    VX_Palette_Data palette_;
    Window_Chain window_;
    std::vector<VX_Contour_Set> regions_;
};

// Empty when the two framebuffers are equal; otherwise where they first differ and how many
// bytes do.
std::string framebuffer_difference(const std::vector<std::uint8_t>& drawn,
                                   const std::vector<std::uint8_t>& replayed);
