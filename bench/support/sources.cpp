#include "bench/support/sources.h"

#include <algorithm>
#include <random>

namespace writer_bench {

Placed_Buffer
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source) {
    Placed_Buffer bytes(static_cast<std::size_t>(width * height * size));
    std::mt19937 random(12345);
    std::uint8_t* const first = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        first[i] = static_cast<std::uint8_t>(random() % 200 + 1);
    if (source != half)
        return bytes;
    std::uniform_int_distribution<std::int64_t> length(1, 64);
    for (std::int64_t y = 0; y < height; ++y) {
        bool transparent = (random() & 1) != 0;
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t stop = std::min(width, x + length(random));
            for (; x < stop; ++x) {
                if (!transparent)
                    continue;
                std::uint8_t* pixel = first + (y * width + x) * size;
                if (size == 4)
                    pixel[3] = 0;
                else
                    *pixel = magic;
            }
            transparent = !transparent;
        }
    }
    return bytes;
}

} // namespace writer_bench
