/*
 * Generates repeatable test images: a fixed seed fills every byte, then pixels are made
 * transparent singly or in runs, depending on the source.
 */
#include "bench/support/sources.h"

#include <algorithm>
#include <random>

namespace writer_bench {

Placed_Buffer
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source) {
    Placed_Buffer bytes(static_cast<std::size_t>(width * height * size));
    std::mt19937 random(12345);
    std::uint8_t* const first = bytes.data();
    // Values run from 1 to 200, so no 4-byte pixel starts with alpha 0.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        first[i] = static_cast<std::uint8_t>(random() % 200 + 1);
    if (source == opaque)
        return bytes;
    // Four-byte pixels lose only their alpha; other sizes are indexed as one byte per pixel.
    const auto make_transparent = [&](std::int64_t pixel) {
        if (size == 4)
            first[pixel * 4 + 3] = 0;
        else
            first[pixel] = magic;
    };
    if (source == scattered) {
        for (std::int64_t pixel = 0; pixel < width * height; ++pixel)
            if ((random() & 1) != 0)
                make_transparent(pixel);
        return bytes;
    }
    std::uniform_int_distribution<std::int64_t> length(1, 64);
    for (std::int64_t y = 0; y < height; ++y) {
        // Each row draws its own starting state, then alternates runs of 1 to 64 pixels.
        bool transparent = (random() & 1) != 0;
        for (std::int64_t x = 0; x < width;) {
            // Cut at the row's end, so no run spills into the next row.
            const std::int64_t stop = std::min(width, x + length(random));
            for (; x < stop; ++x)
                if (transparent)
                    make_transparent(y * width + x);
            transparent = !transparent;
        }
    }
    return bytes;
}

} // namespace writer_bench
