#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/contract/vx_types.h"

#include "arguments.h"
#include "png_files.h"

// The plug-in's starting "Magic Color".
inline constexpr std::int32_t default_magic_color = 245;

// One image to draw, in picture coordinates (y downwards from the top row).
struct Draw_Item {
    std::string name; // the file it was read from, for messages; empty: the showcase's own
    // Read from a file: everything but the pixels, which source decodes when the item is drawn.
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<Png_Source> source; // null: picture holds the pixels
    VX_Int_XY at = {0, 0};              // top-left corner
    bool as_triangles = false;
    // Triangles only: where the picture's top-left, top-right, bottom-right and bottom-left
    // corners go, in picture coordinates on pixel edges (the picture's own rectangle at `at`
    // spans at.x .. at.x + width); empty: onto that rectangle.
    std::vector<VX_Point> corners;
    std::int32_t draw_mode = 64;
    std::vector<Contour> clip; // empty: not clipped
};

// Everything a run draws, with every default settled: the window, what the chain is set to and
// the images in drawing order.
struct Scene {
    std::int32_t width = 0;
    std::int32_t height = 0;
    VX_Color_System color_system = VX_True_Color;
    bool publish_color_buffer = true;
    VX_RGB32 background = {0x40, 0x40, 0x40, 255};
    // The owner's "Palette".
    std::array<VX_RGB32, 256> palette{};
    std::optional<std::int32_t> magic_color; // unset: the plug-in's starting value
    bool use_mask = false;
    bool intercept_textures = false;
    std::vector<Draw_Item> items;
};

// A 6 x 7 x 6 colour cube followed by four greys, for owners that are given no palette.
std::array<VX_RGB32, 256> builtin_palette();

// The images the arguments name: every file's header read and checked against the limits, its
// pixels left for the drawing to decode (Input_Error when one cannot be used).
Scene scene_from_arguments(const Arguments& arguments);

// The built-in showcase; the arguments may still change the chain and the options.
Scene showcase_scene(const Arguments& arguments);
