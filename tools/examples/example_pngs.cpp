// Writes the sample PNGs that the README's examples draw, so that every command there runs as
// written from a fresh checkout: a photo-sized opaque picture big enough for the clip example's
// hole, an RGBA sprite with transparent parts and a palette sprite whose transparent index is
// 245 (the plug-in's starting "Magic Color") and also marked in its transparency chunk.
// Usage: image_filter_examples FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <png.h>
#include <string>
#include <vector>

#include "host/blank_png_image.h"

namespace {

constexpr std::uint8_t transparent_index = 245;

bool write(const std::string& path, png_image& image, const void* pixels, const void* colormap) {
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap))
        return true;
    std::fprintf(stderr, "image_filter_examples: cannot write %s: %s\n", path.c_str(),
                 image.message);
    return false;
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0), 255.0)));
}

// 320 x 220, opaque: soft colour bands under a grid, so that clipping and hatching show.
bool write_photo(const std::string& path) {
    constexpr std::int32_t width = 320;
    constexpr std::int32_t height = 220;
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const bool grid = x % 20 == 0 || y % 20 == 0;
            const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
            pixels.insert(pixels.end(), {channel(grid ? 250 : 120 + 100 * wave),
                                         channel(grid ? 250 : 60 + 0.7 * y),
                                         channel(grid ? 250 : 200 - 0.5 * x), 255});
        }
    png_image image = blank_png_image(width, height, PNG_FORMAT_RGBA);
    return write(path, image, pixels.data(), nullptr);
}

// 96 x 64, RGBA: a ring and a bar, alpha 0 everywhere else.
bool write_sprite(const std::string& path) {
    constexpr std::int32_t width = 96;
    constexpr std::int32_t height = 64;
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const double radius = std::hypot(x - 31.5, y - 31.5);
            const bool ring = radius > 18 && radius < 30;
            const bool bar = x >= 60 && x < 92 && y >= 24 && y < 40;
            const double angle = std::atan2(y - 31.5, x - 31.5);
            if (ring)
                pixels.insert(pixels.end(), {channel(128 + 127 * std::cos(angle)),
                                             channel(128 + 127 * std::sin(angle)), 60, 255});
            else if (bar)
                pixels.insert(pixels.end(), {250, 200, 40, 255});
            else
                pixels.insert(pixels.end(), {0, 0, 0, 0});
        }
    png_image image = blank_png_image(width, height, PNG_FORMAT_RGBA);
    return write(path, image, pixels.data(), nullptr);
}

// 64 x 64, palette: a diamond in bands of eight colours on index 245.
bool write_sprite8(const std::string& path) {
    constexpr std::int32_t side = 64;
    std::vector<std::uint8_t> colormap(256 * 4, 0);
    for (std::size_t i = 0; i < 256; ++i) {
        const double hue = 2 * std::numbers::pi * static_cast<double>(i % 8) / 8;
        colormap[i * 4 + 0] = channel(128 + 127 * std::cos(hue));
        colormap[i * 4 + 1] = channel(128 + 127 * std::cos(hue - 2.1));
        colormap[i * 4 + 2] = channel(128 + 127 * std::cos(hue + 2.1));
        colormap[i * 4 + 3] = i == transparent_index ? 0 : 255;
    }
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            const std::int32_t distance = std::abs(2 * x - 63) + std::abs(2 * y - 63);
            pixels.push_back(distance < 62 ? static_cast<std::uint8_t>(distance / 8)
                                           : transparent_index);
        }
    png_image image = blank_png_image(side, side, PNG_FORMAT_RGBA_COLORMAP);
    image.colormap_entries = 256;
    return write(path, image, pixels.data(), colormap.data());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: image_filter_examples FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = write_photo(folder + "/photo.png") &&
                         write_sprite(folder + "/sprite.png") &&
                         write_sprite8(folder + "/sprite8.png");
    return written ? 0 : 2;
}
