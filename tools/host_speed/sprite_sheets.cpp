// Writes the inputs of the host's speed table: a square RGBA sprite sheet (sprites shaded in
// flat steps, some with a little grain, on a grid, alpha 0 around and between them, so that
// 61 % of it is transparent in runs of many lengths) and the same sheet as a palette PNG whose
// transparent index is 245. Alpha is only 0 or 255, so that drawing the sheet onto a canvas and
// flattening it onto the same colour give the same pixels in every tool.
// Usage: image_filter_sprite_sheets SIDE RGBA.png PALETTE.png
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <string>
#include <string_view>
#include <vector>

#include "host/blank_png_image.h"

namespace {

constexpr std::int32_t cell = 125;
constexpr std::uint8_t transparent_index = 245;

// A small deterministic generator: the same sheet on every machine.
std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

struct Sprite {
    double radius; // of the disc, or half the side of the square
    bool square;
    double hole; // radius of the hole of a ring, 0 for none
    double hue;
    std::uint32_t grain; // 0: smooth; else the amplitude of a little noise
};

Sprite sprite_of(std::int32_t column, std::int32_t row) {
    const std::uint32_t seed = mix(static_cast<std::uint32_t>(column) * 7919U +
                                   static_cast<std::uint32_t>(row) * 104729U + 1U);
    Sprite sprite;
    sprite.radius = 25 + static_cast<double>(seed % 36);
    sprite.square = (seed >> 8) % 3 == 0;
    sprite.hole = (seed >> 10) % 4 == 0 ? sprite.radius / 2 : 0;
    sprite.hue = static_cast<double>((seed >> 12) % 360) * 3.14159265358979 / 180;
    sprite.grain = (seed >> 22) % 8 == 0 ? 1 : 0;
    return sprite;
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0), 255.0)));
}

void sheet_row(std::int32_t side, std::int32_t y, std::vector<std::uint8_t>& rgba) {
    rgba.assign(4 * static_cast<std::size_t>(side), 0);
    const std::int32_t row = y / cell;
    const double dy = (y % cell) - cell / 2.0 + 0.5;
    for (std::int32_t x = 0; x < side; ++x) {
        const Sprite sprite = sprite_of(x / cell, row);
        const double dx = (x % cell) - cell / 2.0 + 0.5;
        const double distance =
                sprite.square ? std::fmax(std::fabs(dx), std::fabs(dy)) : std::hypot(dx, dy);
        if (distance >= sprite.radius || distance < sprite.hole)
            continue;
        // Shaded in eight flat steps, as drawn sprites are.
        const double shade = 0.55 + 0.45 * std::floor(8 * (1 - distance / sprite.radius)) / 8;
        double noise = 0;
        if (sprite.grain != 0)
            noise = static_cast<double>(mix(static_cast<std::uint32_t>(y) * 65537U +
                                            static_cast<std::uint32_t>(x)) %
                                        (2 * sprite.grain + 1)) -
                    sprite.grain;
        std::uint8_t* pixel = &rgba[4 * static_cast<std::size_t>(x)];
        pixel[0] = channel(shade * (128 + 127 * std::cos(sprite.hue)) + noise);
        pixel[1] = channel(shade * (128 + 127 * std::cos(sprite.hue - 2.1)) + noise);
        pixel[2] = channel(shade * (128 + 127 * std::cos(sprite.hue + 2.1)) + noise);
        pixel[3] = 255;
    }
}

// The palette version: a 6 x 7 x 6 cube in the first 252 entries, index 245 left transparent
// (its colour is one the cube has twice over), every opaque pixel its nearest cube colour.
std::uint8_t cube_index(const std::uint8_t* pixel) {
    const int r = (pixel[0] * 5 + 127) / 255;
    const int g = (pixel[1] * 6 + 127) / 255;
    const int b = (pixel[2] * 5 + 127) / 255;
    const int index = (r * 7 + g) * 6 + b;
    return static_cast<std::uint8_t>(index == transparent_index ? index - 1 : index);
}

bool write(const std::string& path, png_image& image, const void* pixels, const void* colormap) {
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap))
        return true;
    std::fprintf(stderr, "image_filter_sprite_sheets: cannot write %s: %s\n", path.c_str(),
                 image.message);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::int32_t side = 0;
    const std::string_view side_text = argc == 4 ? argv[1] : "";
    const auto [end, error] =
            std::from_chars(side_text.data(), side_text.data() + side_text.size(), side);
    if (argc != 4 || error != std::errc() || end != side_text.data() + side_text.size() ||
        side < 1 || side > 16384) {
        std::fputs("usage: image_filter_sprite_sheets SIDE RGBA.png PALETTE.png\n", stderr);
        return 2;
    }
    const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    std::vector<std::uint8_t> rgba(4 * pixels);
    std::vector<std::uint8_t> indices(pixels);
    std::vector<std::uint8_t> row;
    for (std::int32_t y = 0; y < side; ++y) {
        sheet_row(side, y, row);
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(side);
        std::copy(row.begin(), row.end(), rgba.begin() + static_cast<std::ptrdiff_t>(4 * start));
        for (std::int32_t x = 0; x < side; ++x) {
            const std::uint8_t* pixel = &row[4 * static_cast<std::size_t>(x)];
            indices[start + static_cast<std::size_t>(x)] =
                    pixel[3] == 0 ? transparent_index : cube_index(pixel);
        }
    }
    std::vector<std::uint8_t> colormap(256 * 4, 0);
    for (std::size_t i = 0; i < 252; ++i) {
        colormap[4 * i + 0] = static_cast<std::uint8_t>(i / 42 * 255 / 5);
        colormap[4 * i + 1] = static_cast<std::uint8_t>(i / 6 % 7 * 255 / 6);
        colormap[4 * i + 2] = static_cast<std::uint8_t>(i % 6 * 255 / 5);
        colormap[4 * i + 3] = i == transparent_index ? 0 : 255;
    }
    png_image rgba_image = blank_png_image(side, side, PNG_FORMAT_RGBA);
    png_image palette_image = blank_png_image(side, side, PNG_FORMAT_RGBA_COLORMAP);
    palette_image.colormap_entries = 256;
    const bool written = write(argv[2], rgba_image, rgba.data(), nullptr) &&
                         write(argv[3], palette_image, indices.data(), colormap.data());
    return written ? 0 : 2;
}
