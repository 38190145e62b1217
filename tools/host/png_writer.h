#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "png_files.h"
#include "row_progress.h"

// How a picture is compressed. Every setting writes the same pixels; the thread count does not
// change a byte.
struct Png_Settings {
    // zlib's level: 0 stores the rows as they are, 9 is the smallest and slowest.
    int level = 5;
    std::int32_t threads = 1;
};

inline constexpr int default_png_level = Png_Settings{}.level;

// Writes an RGB PNG (the alpha bytes are dropped) or a 256-entry palette PNG to an open file,
// sRGB and not interlaced, and flushes it. The rows are compressed on settings.threads workers
// as progress says they are final, so that writing can overlap the drawing of the rows below;
// none of the picture is copied whole. Throws Input_Error, naming the file by name, when the
// file cannot be written.
void write_png(std::FILE* file,
               const std::string& name,
               const Picture_Rows& picture,
               const Png_Settings& settings,
               Row_Progress& progress);

// The same, for a picture that is complete.
void write_png(std::FILE* file,
               const std::string& name,
               const Picture_Rows& picture,
               const Png_Settings& settings);
