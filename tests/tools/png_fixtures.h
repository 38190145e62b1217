/*
 * Converts between in-memory colour vectors and PNG files for tests: two writers produce an RGBA
 * or a palette file, and the reader brings either kind back as RGBA, so that a test can compare
 * colours whatever the file stores. Errors from libpng become std::runtime_error carrying its
 * message.
 */
#pragma once

#include <array>
#include <cstdint>
#include <png.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/host/blank_png_image.h"

// Small PNG files for the command-line host's tests, through libpng's simplified API, which
// reports errors in the image structure instead of jumping.
namespace png_fixtures {

// Four bytes in the channel order of PNG_FORMAT_RGBA, so a vector of these is handed to libpng
// directly as the pixel buffer.
struct Rgba {
    std::uint8_t red, green, blue, alpha;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Rows top-down.
inline void write_rgba(const std::string& path,
                       std::int32_t width,
                       std::int32_t height,
                       const std::vector<Rgba>& pixels) {
    // The vector must hold width * height colours: libpng gets a bare pointer and takes the extent
    // from the image structure.
    png_image image = blank_png_image(width, height, PNG_FORMAT_RGBA);
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
}

// A palette PNG whose palette holds the given colours in index order; alphas below 255 go into
// its transparency chunk.
inline void write_indexed(const std::string& path,
                          std::int32_t width,
                          std::int32_t height,
                          const std::vector<std::uint8_t>& indices,
                          const std::vector<Rgba>& palette) {
    bool translucent = false;
    for (const Rgba& color : palette)
        translucent = translucent || color.alpha != 255;
    png_image image = blank_png_image(
            width, height, translucent ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP);
    image.colormap_entries = static_cast<png_uint_32>(palette.size());
    std::vector<std::uint8_t> colormap;
    for (const Rgba& color : palette) {
        // Entries are packed without padding, in the size the format names: two opaque colours
        // take 6 bytes, but 8 once either is translucent.
        colormap.insert(colormap.end(), {color.red, color.green, color.blue});
        if (translucent)
            colormap.push_back(color.alpha);
    }
    if (!png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colormap.data()))
        throw std::runtime_error(image.message);
}

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool palette_file = false;
    std::vector<Rgba> pixels; // top-down

    Rgba at(std::int32_t x, std::int32_t y) const {
        // Row by row: in a picture 4 wide, x 1 and y 2 is index 9. An index past the end throws
        // std::out_of_range.
        return pixels.at(static_cast<std::size_t>(y * width + x));
    }
};

// Any PNG, as RGBA colours.
inline Picture read(const std::string& path) {
    png_image image = blank_png_image(0, 0, 0);
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path + ": " + image.message);
    Picture picture;
    picture.width = static_cast<std::int32_t>(image.width);
    picture.height = static_cast<std::int32_t>(image.height);
    // The file's own format must be looked at before the next line replaces it with the one wanted
    // for the output.
    picture.palette_file = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + image.message);
    return picture;
}

} // namespace png_fixtures
