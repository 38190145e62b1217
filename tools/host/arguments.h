#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/contract/vx_types.h"

#include "png_files.h"

// What the command line asks for, checked but not yet acted on. Coordinates are picture
// coordinates: x to the right, y downwards from the top row of the output picture.
struct Image_Request {
    std::string path;      // "-": standard input
    VX_Int_XY at = {0, 0}; // top-left corner of the image
    bool as_triangles = false;
};

// One contour of a clip region: its corners in picture coordinates.
using Contour = std::vector<VX_Point>;

// --clip-budget's default, in processor seconds, and the most it takes (a day: a limit, not a
// way to wait for ever, which 0 is).
inline constexpr double default_clip_budget = 1.0;
inline constexpr double max_clip_budget = 86400.0;

struct Arguments {
    bool help = false;
    bool version = false;
    bool quiet = false;           // no line for each output written
    bool any_output_name = false; // --any-name: a file output need not end in .png
    bool statistics = false;
    std::string module_path; // empty: the plug-in built beside this program
    // empty: showcase.png, or filtered.png when images are given; "-": standard output
    std::string output_path;
    // Unless size_given, the showcase's size, or else the size that fits every image.
    std::int32_t width = 480;
    std::int32_t height = 320;
    bool size_given = false;
    VX_Color_System color_system = VX_True_Color;
    bool publish_color_buffer = true;
    std::optional<VX_RGB32> background;
    // Unset means the plug-in's own starting value (the showcase sets its own instead).
    std::optional<std::int32_t> magic_color;
    // --magic-color png: the index the palette inputs' transparency chunks mark transparent.
    bool magic_color_from_png = false;
    std::optional<bool> use_mask;
    std::optional<bool> intercept_textures;
    std::optional<std::int32_t> draw_mode;
    std::vector<Contour> clip;
    // --clip-file, in order ("-": standard input), read by take_clip_files into clip.
    std::vector<std::string> clip_files;
    // The processor seconds the host's build of the clip region may take; 0: no limit.
    double clip_budget = default_clip_budget;
    // --max-pixels: decoded pixels each input, and all inputs together, may have.
    std::int64_t max_input_pixels = default_max_input_pixels;
    std::int64_t max_total_pixels = 4 * default_max_input_pixels;
    std::vector<Image_Request> images;
    // --threads: workers that compress the output; 0: one for each core the run may use.
    std::int32_t threads = 0;
    // --compression: zlib's level for the output, 0-9; unset: the host's default.
    std::optional<int> compression;
};

inline constexpr std::int32_t max_window_side = 8192;
// Each compressing thread holds about a MiB: 32 keep a run within the canvas and 64 MB.
inline constexpr std::int32_t max_threads = 32;
// The most --max-pixels takes, far beyond any PNG this host reads: limits stay clear of
// overflow when they are added up.
inline constexpr std::int64_t max_pixel_limit = std::int64_t{1} << 40;

// Throws Input_Error with a one-line message for anything it cannot accept.
Arguments parse_arguments(int argc, const char* const* argv);
