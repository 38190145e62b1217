/*
 * Checks that the two loops over one image row agree: walk_row must store the same pixels and find
 * the same runs as walk_row_per_pixel. Each test makes random rows from a seed tied to the case
 * number and hands both loops the same input. The first compares the buffers they leave behind,
 * with and without hatch and mask; the second records the runs they report and needs no buffer.
 * Environment variables set the number of cases and can pick out a single one.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pixels/image_walk.h"

namespace {

// Only an unset variable takes the default. Text that does not begin with a number, empty text
// included, reads as 0.
std::int64_t environment_number(const char* variable, std::int64_t otherwise) {
    const char* text = std::getenv(variable);
    return text != nullptr ? std::strtoll(text, nullptr, 10) : otherwise;
}

// Every buffer here is exactly as long as the row needs, so that under the address sanitizer
// a read or a store past the row's n pixels or n mask bits fails the test.
template <class Pixel>
struct Row_Case {
    std::vector<Pixel> source;
    std::vector<Pixel> buffer;
    std::vector<std::uint8_t> mask;
    std::int32_t first_bit;
};

// Runs one of the two loops over a row and returns the buffer it leaves. The buffer is passed by
// value, so each call starts from the same bytes and the caller's copy stays as it was.
template <class Pixels, class Paint_Row, class Mask_Row>
std::vector<typename Pixels::Pixel> store(std::int64_t n,
                                          const Pixels& pixels,
                                          const typename Pixels::Pixel* source,
                                          const Paint_Row& hatch,
                                          const Mask_Row& mask,
                                          std::vector<typename Pixels::Pixel> buffer,
                                          bool per_pixel) {
    using Pixel = typename Pixels::Pixel;
    std::uint8_t* rows[1] = {reinterpret_cast<std::uint8_t*>(buffer.data())};
    const Buffer_Target<Pixel> target(rows, 0);
    auto out = target.row(0);
    const Source_Row<Pixels, Paint_Row> row{pixels, source, hatch};
    if (per_pixel)
        walk_row_per_pixel(n, row, mask, out);
    else
        walk_row(n, row, mask, out);
    return buffer;
}

// Both row loops, on one row, with every combination of hatch and mask.
template <class Pixels>
void compare_rows(std::int64_t n,
                  const Pixels& pixels,
                  const std::vector<typename Pixels::Pixel>& source,
                  const std::vector<typename Pixels::Pixel>& buffer,
                  const std::vector<std::uint8_t>& mask_bytes,
                  std::int32_t first_bit,
                  Hatch_Paint::Row hatch) {
    // The mask begins first_bit bits into its first byte, so pixel 0 need not sit at the start of
    // a byte.
    const Clip_Mask::Row mask{Bit_Pointer{const_cast<std::uint8_t*>(mask_bytes.data()), first_bit}};
    // Compares raw bytes, so the pixel type needs no equality operator. An empty vector may have a
    // null data pointer, which memcmp must not be given even for a length of 0.
    auto equal = [](const auto& a, const auto& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    const auto* in = source.data();
    EXPECT_TRUE(equal(store(n, pixels, in, Plain_Paint::Row{}, No_Mask::Row{}, buffer, true),
                      store(n, pixels, in, Plain_Paint::Row{}, No_Mask::Row{}, buffer, false)))
            << "plain";
    EXPECT_TRUE(equal(store(n, pixels, in, hatch, No_Mask::Row{}, buffer, true),
                      store(n, pixels, in, hatch, No_Mask::Row{}, buffer, false)))
            << "hatched";
    EXPECT_TRUE(equal(store(n, pixels, in, Plain_Paint::Row{}, mask, buffer, true),
                      store(n, pixels, in, Plain_Paint::Row{}, mask, buffer, false)))
            << "masked";
    EXPECT_TRUE(equal(store(n, pixels, in, hatch, mask, buffer, true),
                      store(n, pixels, in, hatch, mask, buffer, false)))
            << "masked hatched";
}

TEST(Fast_Rows, store_what_the_per_pixel_loop_stores) {
    const std::int64_t count = environment_number("IMAGE_FILTER_RANDOM_CASES", 400);
    const std::int64_t only = environment_number("IMAGE_FILTER_CASE", -1);
    for (std::int64_t number = 0; number < count; ++number) {
        // The chosen number must still be below count, or no case runs at all.
        if (only >= 0 && number != only)
            continue;
        // The seed depends on the case number alone, so a case run by itself is the same as in the
        // full run.
        std::mt19937 random(static_cast<std::uint32_t>(number * 31337 + 5));
        auto pick = [&](std::int32_t low, std::int32_t high) {
            return std::uniform_int_distribution<std::int32_t>(low, high)(random);
        };
        // About a quarter of the cases are drawn from the short lengths, which include a row of no
        // pixels.
        const std::int32_t n = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 300);
        const std::int32_t first_bit = pick(0, 7);
        // Mask stretches: all clear, all set, or runs, so whole-word skips and their edges
        // both occur.
        const std::int32_t density = pick(0, 4);
        // Holds first_bit + n bits rounded up to whole bytes: 3 + 6 = 9 bits take 2 bytes, and 0
        // bits take none.
        std::vector<std::uint8_t> mask(static_cast<std::size_t>((first_bit + n + 7) / 8));
        // Starts at bit 0 and not at first_bit, so the bits ahead of the row are filled as well
        // and a loop that ignored the offset could read a wrong one.
        for (std::int32_t b = 0, left = 0, set = 0; b < first_bit + n; ++b, --left) {
            if (left <= 0) {
                set = pick(0, 3) < density;
                left = pick(1, 80);
            }
            // Columns run from the high bit down: bit 13 lands in byte 1 as 0x80 >> 5 = 0x04.
            if (set)
                mask[static_cast<std::size_t>(b >> 3)] |=
                        static_cast<std::uint8_t>(0x80u >> (b & 7));
        }
        const Hatch_Paint::Row hatch{hatch_pattern[static_cast<std::size_t>(pick(0, 31))],
                                     static_cast<std::uint32_t>(random())};
        // 300 and -1 lie outside a byte. Transparent index pixels below store just the low byte,
        // 44 or 255, and the two loops must agree on whether that counts as a match.
        const std::int32_t magic_choices[] = {245, 0, 255, 300, -1, pick(0, 255)};
        const std::int32_t magic = magic_choices[pick(0, 5)];
        SCOPED_TRACE("case " + std::to_string(number) + ": n " + std::to_string(n) +
                     ", first bit " + std::to_string(first_bit) + ", density " +
                     std::to_string(density) + ", magic " + std::to_string(magic));

        std::vector<VX_RGB32> rgb32(static_cast<std::size_t>(n)), rgb32_buffer(rgb32.size());
        std::vector<std::uint8_t> index8(static_cast<std::size_t>(n)), index8_buffer(index8.size());
        for (std::size_t i = 0; i < rgb32.size(); ++i) {
            const auto bits = static_cast<std::uint32_t>(random());
            const bool transparent = pick(0, 2) == 0;
            rgb32[i] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                        static_cast<std::uint8_t>(bits >> 16),
                        transparent ? std::uint8_t{0} : static_cast<std::uint8_t>(pick(1, 255))};
            rgb32_buffer[i] = {static_cast<std::uint8_t>(random()), 1, 2, 3};
            index8[i] = transparent ? static_cast<std::uint8_t>(magic & 0xFF)
                                    : static_cast<std::uint8_t>(bits >> 24);
            index8_buffer[i] = static_cast<std::uint8_t>(random());
        }
        std::uint8_t inverse[256];
        // As 7 is odd, no two entries are equal. None equals its own index either, since 6k + 3 is
        // odd and so never a multiple of 256. An inverted pixel therefore always differs from a
        // plain one; index 100 gives 703 - 512 = 191.
        for (std::int32_t k = 0; k < 256; ++k)
            inverse[k] = static_cast<std::uint8_t>(k * 7 + 3);
        {
            SCOPED_TRACE("rgb32");
            compare_rows(n, Rgb32_Pixels(rgb32.data(), 0), rgb32, rgb32_buffer, mask, first_bit,
                         hatch);
        }
        {
            SCOPED_TRACE("index8");
            compare_rows(n, Index8_Pixels(index8.data(), 0, magic, inverse), index8, index8_buffer,
                         mask, first_bit, hatch);
        }
        // Stops at the first failing case, whose trace gives the number to run alone.
        if (HasFailure())
            break;
    }
}

// A forwarding row that keeps the runs it is handed.
struct Run_Recorder {
    static constexpr bool takes_runs_only = true;

    template <class Source>
    void run(const Source&, std::int64_t i0, std::int64_t i1) {
        runs.emplace_back(i0, i1);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
};

// The runs must match in bounds and in order. A fast loop that cut one run in two would store the
// same pixels and pass the other test, but it fails here.
template <class Pixels>
void compare_runs(std::int64_t n, const Pixels& pixels, const typename Pixels::Pixel* source) {
    const Source_Row<Pixels, Plain_Paint::Row> row{pixels, source, {}};
    Run_Recorder per_pixel, fast;
    walk_row_per_pixel(n, row, No_Mask::Row{}, per_pixel);
    walk_row(n, row, No_Mask::Row{}, fast);
    EXPECT_EQ(fast.runs, per_pixel.runs);
}

TEST(Fast_Rows, find_the_runs_the_per_pixel_loop_finds) {
    const std::int64_t count = environment_number("IMAGE_FILTER_RANDOM_CASES", 400);
    const std::int64_t only = environment_number("IMAGE_FILTER_CASE", -1);
    for (std::int64_t number = 0; number < count; ++number) {
        if (only >= 0 && number != only)
            continue;
        std::mt19937 random(static_cast<std::uint32_t>(number * 65537 + 11));
        auto pick = [&](std::int32_t low, std::int32_t high) {
            return std::uniform_int_distribution<std::int32_t>(low, high)(random);
        };
        const std::int32_t n = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 300);
        const std::int32_t magic_choices[] = {245, 0, 255, 300, -1};
        const std::int32_t magic = magic_choices[pick(0, 4)];
        // Caps the run length for the whole case: 1 makes the two states alternate at each pixel,
        // while 70 allows long stretches.
        const std::int32_t longest = pick(1, 70);
        std::vector<VX_RGB32> rgb32(static_cast<std::size_t>(n));
        std::vector<std::uint8_t> index8(static_cast<std::size_t>(n));
        bool transparent = pick(0, 1) == 1;
        // left is unsigned, but it is tested for 0 ahead of each decrement and refilled with at
        // least 1, so it never wraps.
        for (std::size_t i = 0, left = 0; i < index8.size(); ++i, --left) {
            if (left == 0) {
                transparent = !transparent;
                left = static_cast<std::size_t>(pick(1, longest));
            }
            const auto bits = static_cast<std::uint32_t>(random());
            rgb32[i] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                        static_cast<std::uint8_t>(bits >> 16),
                        transparent ? std::uint8_t{0} : static_cast<std::uint8_t>(pick(1, 255))};
            // An opaque pixel may draw the magic value by chance and split a run. Both loops read
            // the same bytes, so the comparison still holds.
            index8[i] = transparent ? static_cast<std::uint8_t>(magic & 0xFF)
                                    : static_cast<std::uint8_t>(pick(0, 255));
        }
        SCOPED_TRACE("case " + std::to_string(number) + ": n " + std::to_string(n) + ", magic " +
                     std::to_string(magic));
        compare_runs(n, Rgb32_Pixels(rgb32.data(), 0), rgb32.data());
        // The paint is plain and the recorder ignores the source it is handed, so no inverse table
        // is given.
        compare_runs(n, Index8_Pixels(index8.data(), 0, magic, nullptr), index8.data());
        if (HasFailure())
            break;
    }
}

} // namespace
