/*
 * Draws a random image's corners, row bytes and content from one Random_Case, so a seed reproduces
 * the whole image, and describes an image's geometry as text.
 */
#include "tests/support/test_image.h"

#include <sstream>

std::string Test_Image::text() const {
    std::ostringstream text;
    text << "image (" << start.x << "," << start.y << ")-(" << end.x << "," << end.y
         << "), row bytes " << row_bytes;
    return text.str();
}

Test_Image random_image(Random_Case& random,
                        std::int32_t width,
                        std::int32_t height,
                        std::int32_t pixel_size,
                        const Random_Image_Shape& shape) {
    Test_Image image{};
    const std::int32_t columns = random.pick(1, width + shape.margin);
    const std::int32_t rows = random.pick(1, height + shape.margin);
    // Braced initializers are evaluated left to right, which fixes the order of these two draws.
    image.start = {random.pick(-shape.margin, width), random.pick(0, height + shape.margin), 0.0f};
    image.end = {image.start.x + columns - 1, image.start.y - rows + 1, 0.0f};
    image.row_bytes = columns * pixel_size + random.pick(0, shape.padding);
    image.bytes.resize(static_cast<std::size_t>(image.row_bytes * rows));
    // Padding is filled too. A byte not forced to 0 takes a further draw, which may itself give 0.
    for (std::uint8_t& b : image.bytes)
        b = random.pick(0, 255) < shape.zeros ? std::uint8_t{0} : random.byte();
    return image;
}
