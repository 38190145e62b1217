#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/contract/vx_types.h"

// A picture as PNG files hold it: rows top-down, tightly packed.
struct Picture {
    enum class Kind { rgba, indexed };

    Kind kind = Kind::rgba;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // rgba: 4 bytes a pixel in VX_RGB32 order; indexed: 1 palette index a pixel.
    std::vector<std::uint8_t> pixels;
    // indexed only: the PNG's palette, padded to 256 entries with opaque black.
    std::array<VX_RGB32, 256> palette{};
    std::int32_t palette_size = 0;
    // indexed only: the indices the file's transparency chunk makes fully transparent.
    std::vector<std::uint8_t> transparent_indices;
};

inline constexpr std::int32_t max_png_side = 16384;

// Reads a PNG file ("-": standard input): a palette PNG (any bit depth) as indexed, every other
// kind as rgba (grey and RGB made opaque, 16-bit channels cut to 8). Throws Input_Error, naming the
// file, when the file cannot be read, is not a PNG, is corrupt or is larger than max_png_side
// either way.
Picture read_png(const std::string& path);

// Writes an RGB PNG (the alpha bytes are dropped) or a 256-entry palette PNG to an open file and
// flushes it. Throws Input_Error, naming the file by name, when the file cannot be written.
void write_png(std::FILE* file, const std::string& name, const Picture& picture);
