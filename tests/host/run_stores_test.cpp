#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "host/standin/run_stores.h"
#include "tests/support/random_cases.h"

namespace {

// Each run sits alone in a heap block of its own size, so that a piece read past either end is
// a fault under the address sanitizer, and in a target between guard bytes that must stay.
TEST(Run_Stores, runs_of_every_length_land_exactly_on_their_pixels) {
    constexpr std::int64_t guard = 80;
    Random_Case random(7);
    for (std::int64_t count = 0; count <= 150; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> source(static_cast<std::size_t>(count));
        random.fill(source.data(), source.size());
        std::vector<std::uint8_t> target(static_cast<std::size_t>(count + 2 * guard), 0xA5);
        std::vector<std::uint8_t> expected = target;
        std::copy(source.begin(), source.end(), expected.begin() + guard);
        vx_standin::copy_run_bytes(target.data() + guard, source.data(), count);
        EXPECT_EQ(target, expected);

        // The same bytes as pixels, some of alpha 0: those keep the target's pixel.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(4 * count));
        random.fill(pixels.data(), pixels.size());
        std::int64_t visible = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            if (random.one_in(3))
                pixels[static_cast<std::size_t>(4 * i + 3)] = 0;
            visible += pixels[static_cast<std::size_t>(4 * i + 3)] != 0;
        }
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(4 * (count + 2 * guard)), 0x5A);
        std::vector<std::uint8_t> stored = canvas;
        for (std::int64_t i = 0; i < count; ++i)
            if (pixels[static_cast<std::size_t>(4 * i + 3)] != 0)
                std::copy_n(pixels.begin() + 4 * i, 4, stored.begin() + 4 * (guard + i));
        EXPECT_EQ(vx_standin::store_visible_rgb32(canvas.data() + 4 * guard, pixels.data(), count),
                  visible);
        EXPECT_EQ(canvas, stored);
    }
}

} // namespace
