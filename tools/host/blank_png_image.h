#pragma once

#include <cstdint>
#include <cstring>
#include <png.h>

// The description libpng's simplified API writes from, with nothing set but its size and
// format: the structure must start all zero, with the API's version.
inline png_image blank_png_image(std::int32_t width, std::int32_t height, png_uint_32 format) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return image;
}
