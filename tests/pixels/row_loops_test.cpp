#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pixels/opaque_runs.h"
#include "pixels/row_loops.h"
#include "pixels/source_row.h"
#include "tests/support/random_cases.h"

namespace {

// The per-pixel rules and walk, compiled here as in the reference unit, that every table is
// held to.
// clang-format off
#include "pixels/row_loops_rules.inc"
// clang-format on

// A row of pixels at the very end of its allocation, starting skew bytes in, so that under the
// address sanitizer a read or a store past the row's n pixels fails the test, and so that
// vectors meet rows at every alignment (a 32-bit pixel is only byte aligned).
template <class Pixel>
class Tail_Row {
public:
    Tail_Row(const std::vector<Pixel>& pixels, std::size_t skew)
        : storage_(skew + pixels.size() * sizeof(Pixel)), skew_(skew) {
        if (!pixels.empty())
            std::memcpy(storage_.data() + skew, pixels.data(), pixels.size() * sizeof(Pixel));
    }
    Pixel* data() { return reinterpret_cast<Pixel*>(storage_.data() + skew_); }
    bool operator==(const Tail_Row& other) const {
        return std::equal(storage_.begin() + static_cast<std::ptrdiff_t>(skew_), storage_.end(),
                          other.storage_.begin() + static_cast<std::ptrdiff_t>(other.skew_),
                          other.storage_.end());
    }

private:
    std::vector<std::uint8_t> storage_;
    std::size_t skew_;
};

// Every table this build and this processor have: each entry is compared with the per-pixel
// loop, the reference table's too, since it is what runs where there are no vectors.
std::vector<const Row_Loops*> tables_here() {
    std::vector<const Row_Loops*> tables;
    for (const Row_Loop_Set set : {Row_Loop_Set::reference, Row_Loop_Set::sse2, Row_Loop_Set::avx2,
                                   Row_Loop_Set::avx512, Row_Loop_Set::avx512_without_vbmi})
        if (const Row_Loops* loops = row_loops_of(set))
            tables.push_back(loops);
    return tables;
}

// Which of a table's loops a row goes through: those for rows the cache holds, or those for
// images that fill it, told where the next row lies (a hint that must change nothing stored,
// wherever it points) or not.
struct Loops_Way {
    bool streaming;
    std::ptrdiff_t next_row_bytes;
    const char* name;
};
constexpr Loops_Way cached_way = {false, 0, "cached"};
constexpr Loops_Way loops_ways[] = {cached_way,
                                    {true, 0, "streaming"},
                                    {true, -4096, "streaming, the next row 4096 bytes down"}};

// Stores one row with the per-pixel loop (loops null) or with the table's entry for the row's
// paint and clip.
template <class Pixels, class Paint_Row, class Mask_Row>
void store(std::int64_t n,
           const Pixels& pixels,
           const typename Pixels::Pixel* source,
           const Paint_Row& hatch,
           const Mask_Row& mask,
           typename Pixels::Pixel* buffer,
           const Row_Loops* loops,
           const Loops_Way& way = cached_way) {
    const Source_Row<Pixels, Paint_Row> row{pixels, source, hatch, way.next_row_bytes};
    if (loops == nullptr) {
        Store_Runs<typename Pixels::Pixel> out{buffer};
        walk_row_per_pixel(n, row, mask, out);
    } else {
        const auto& format = loops->of<Pixels>().for_image(way.streaming);
        format.template store_for<Paint_Row, Mask_Row>()(n, row, mask, buffer);
        format.finish_image();
    }
}

// Every loop against the per-pixel one, on one row, with every combination of hatch and mask.
// The source, the buffer and the mask each end where the row does.
template <class Pixel, class Make_Pixels>
void compare_rows(std::int64_t n,
                  const Make_Pixels& make_pixels,
                  const std::vector<Pixel>& source,
                  const std::vector<Pixel>& buffer,
                  const std::vector<std::uint8_t>& mask_bytes,
                  std::int32_t first_bit,
                  Hatch_Paint::Row hatch,
                  std::size_t skew) {
    Tail_Row<Pixel> in(source, skew);
    const auto pixels = make_pixels(in.data());
    Tail_Row<std::uint8_t> mask_row(mask_bytes, skew % 3);
    const Clip_Mask::Row mask{Bit_Pointer{mask_row.data(), first_bit}};
    auto check = [&](const char* what, const auto& paint, const auto& clip) {
        Tail_Row<Pixel> expected(buffer, skew);
        store(n, pixels, in.data(), paint, clip, expected.data(), nullptr);
        // Each table's loops for rows the cache holds and for images that fill it.
        for (const Row_Loops* loops : tables_here()) {
            for (const Loops_Way& way : loops_ways) {
                Tail_Row<Pixel> fast(buffer, skew);
                store(n, pixels, in.data(), paint, clip, fast.data(), loops, way);
                EXPECT_TRUE(fast == expected) << what << ", " << loops->name << ", " << way.name;
            }
        }
    };
    check("plain", Plain_Paint::Row{}, No_Mask::Row{});
    check("hatched", hatch, No_Mask::Row{});
    check("masked", Plain_Paint::Row{}, mask);
    check("masked hatched", hatch, mask);
}

// One row's pixels, buffer and mask drawn from a seed. Mask stretches are all clear, all set,
// or runs, short or some hundreds of pixels long, so that whole-word skips, long stretches of
// them and their edges all occur; density 0 leaves it clear and 4 sets it all. Transparency is
// scattered pixel by pixel, in runs as a sprite's, or absent, so that groups of pixels that all
// survive (stored without reading the buffer) meet mixed ones.
struct Row_Case {
    std::vector<VX_RGB32> rgb32, rgb32_buffer;
    std::vector<std::uint8_t> index8, index8_buffer, mask;

    Row_Case(std::int32_t n,
             std::int32_t first_bit,
             std::int32_t density,
             std::int32_t magic,
             Random_Case& c) {
        std::mt19937& random = c.random();
        const auto pick = [&](std::int32_t low, std::int32_t high) { return c.pick(low, high); };
        mask.resize(static_cast<std::size_t>((first_bit + n + 7) / 8));
        for (std::int32_t b = 0, left = 0, set = 0; b < first_bit + n; ++b, --left) {
            if (left <= 0) {
                set = pick(0, 3) < density;
                left = pick(0, 3) == 0 ? pick(1, 1100) : pick(1, 80);
            }
            if (set)
                mask[static_cast<std::size_t>(b >> 3)] |=
                        static_cast<std::uint8_t>(0x80u >> (b & 7));
        }
        rgb32.resize(static_cast<std::size_t>(n));
        rgb32_buffer.resize(rgb32.size());
        index8.resize(rgb32.size());
        index8_buffer.resize(rgb32.size());
        const std::int32_t transparency = pick(0, 2);
        bool transparent = false;
        for (std::size_t i = 0, left = 0; i < rgb32.size(); ++i) {
            const auto bits = static_cast<std::uint32_t>(random());
            if (transparency == 0) {
                transparent = pick(0, 2) == 0;
            } else if (transparency == 1 && left-- == 0) {
                transparent = !transparent;
                left = static_cast<std::size_t>(pick(0, 79));
            }
            rgb32[i] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                        static_cast<std::uint8_t>(bits >> 16),
                        transparent ? std::uint8_t{0} : static_cast<std::uint8_t>(pick(1, 255))};
            rgb32_buffer[i] = {static_cast<std::uint8_t>(random()), 1, 2, 3};
            index8[i] = transparent ? static_cast<std::uint8_t>(magic & 0xFF)
                                    : static_cast<std::uint8_t>(bits >> 24);
            index8_buffer[i] = static_cast<std::uint8_t>(random());
        }
    }

    void compare(std::int64_t n,
                 std::int32_t first_bit,
                 std::int32_t magic,
                 Hatch_Paint::Row hatch,
                 std::size_t skew) const {
        static const std::array<std::uint8_t, 256> inverse = [] {
            std::array<std::uint8_t, 256> table{};
            for (std::size_t k = 0; k < table.size(); ++k)
                table[k] = static_cast<std::uint8_t>(k * 7 + 3);
            return table;
        }();
        {
            SCOPED_TRACE("rgb32");
            compare_rows(
                    n, [](const VX_RGB32* p) { return Rgb32_Pixels(p, 0); }, rgb32, rgb32_buffer,
                    mask, first_bit, hatch, skew);
        }
        {
            SCOPED_TRACE("index8");
            compare_rows(
                    n,
                    [&](const std::uint8_t* p) {
                        return Index8_Pixels(p, 0, magic, inverse.data());
                    },
                    index8, index8_buffer, mask, first_bit, hatch, skew);
        }
    }
};

TEST(Row_Loops, store_what_the_per_pixel_loop_stores) {
    for_each_random_case(400, [](Random_Case& c) {
        // Some rows long enough for many mask words, as a window's rows are.
        const std::int32_t lengths[] = {c.pick(0, 40), c.pick(0, 300), c.pick(0, 300),
                                        c.pick(500, 2200)};
        const std::int32_t n = lengths[c.pick(0, 3)];
        const std::int32_t first_bit = c.pick(0, 7);
        const std::int32_t density = c.pick(0, 4);
        const Hatch_Paint::Row hatch{hatch_pattern[static_cast<std::size_t>(c.pick(0, 31))],
                                     static_cast<std::uint32_t>(c.random()())};
        const std::int32_t magic_choices[] = {245, 0, 255, 300, -1, c.pick(0, 255)};
        const std::int32_t magic = magic_choices[c.pick(0, 5)];
        const auto skew = static_cast<std::size_t>(c.pick(0, 7));
        SCOPED_TRACE("n " + std::to_string(n) + ", first bit " + std::to_string(first_bit) +
                     ", density " + std::to_string(density) + ", magic " + std::to_string(magic) +
                     ", skew " + std::to_string(skew));
        Row_Case(n, first_bit, density, magic, c).compare(n, first_bit, magic, hatch, skew);
    });
}

// Every row length up to past two vectors of bytes and past one 64-bit mask word, on every
// pattern row with every column origin's phase, at every mask bit offset and alignment.
TEST(Row_Loops, store_what_the_per_pixel_loop_stores_on_every_short_row) {
    Random_Case random(2718);
    for (std::int32_t n = 0; n <= 70; ++n) {
        for (std::int32_t pattern_row = 0; pattern_row < 32; ++pattern_row) {
            const auto origin = static_cast<std::uint32_t>(n * 7 + pattern_row * 13);
            const std::int32_t first_bit = (n + pattern_row) & 7;
            const std::int32_t density = (n * 3 + pattern_row) % 5;
            const std::int32_t magic = pattern_row % 8 == 7 ? 300 : 245;
            const auto skew = static_cast<std::size_t>(pattern_row % 5);
            SCOPED_TRACE("n " + std::to_string(n) + ", pattern row " + std::to_string(pattern_row) +
                         ", origin " + std::to_string(origin) + ", first bit " +
                         std::to_string(first_bit) + ", density " + std::to_string(density));
            const Hatch_Paint::Row hatch{hatch_pattern[static_cast<std::size_t>(pattern_row)],
                                         origin};
            Row_Case(n, first_bit, density, magic, random)
                    .compare(n, first_bit, magic, hatch, skew);
            if (HasFailure())
                return;
        }
    }
}

// Rows of images that fill the cache across the mask's edges, where 32-bit rows stay on
// streaming stores, the lines the mask cuts stored through the cache, and indexed rows it cuts
// go through the cache whole: slits one column wide or wider, inside a 64-byte line and across two
// (the skews move the lines under the columns), every line cut, whole words suppressed, one column
// open in a thousand; under opaque sources and half-transparent ones, whose first line the source
// leaves mixed takes the rest of the row through the cache.
TEST(Row_Loops, stream_across_the_mask_edges_what_the_per_pixel_loop_stores) {
    struct Slits {
        std::int32_t pitch, width, phase;
    };
    const Slits slits[] = {{200, 1, 0}, {200, 1, 137}, {64, 2, 63},
                           {7, 1, 3},   {300, 70, 10}, {1000, 999, 0}};
    constexpr std::int32_t n = 2100, magic = 245;
    Random_Case random(31337);
    for (const Slits& cut : slits) {
        for (const bool half : {false, true}) {
            for (const std::size_t skew : {0u, 4u, 20u, 44u}) {
                const std::int32_t first_bit = cut.phase & 7;
                SCOPED_TRACE("slits every " + std::to_string(cut.pitch) + " columns, " +
                             std::to_string(cut.width) + " wide, from " +
                             std::to_string(cut.phase) + (half ? ", half" : ", opaque") +
                             ", skew " + std::to_string(skew));
                Row_Case row(n, first_bit, 0, magic, random);
                for (std::int32_t i = 0; i < n; ++i)
                    if ((i + cut.phase) % cut.pitch < cut.width)
                        row.mask[static_cast<std::size_t>((first_bit + i) >> 3)] |=
                                static_cast<std::uint8_t>(0x80u >> ((first_bit + i) & 7));
                bool transparent = false;
                for (std::int32_t i = 0, left = 0; i < n; ++i, --left) {
                    if (left <= 0) {
                        transparent = half && !transparent;
                        left = random.pick(1, 64);
                    }
                    const auto at = static_cast<std::size_t>(i);
                    row.rgb32[at].alpha =
                            transparent ? 0 : static_cast<std::uint8_t>(random.pick(1, 255));
                    if (transparent)
                        row.index8[at] = magic;
                    else if (row.index8[at] == magic)
                        row.index8[at] = 0;
                }
                const Hatch_Paint::Row hatch{
                        hatch_pattern[static_cast<std::size_t>(cut.width % 32)],
                        static_cast<std::uint32_t>(cut.phase)};
                row.compare(n, first_bit, magic, hatch, skew);
                if (HasFailure())
                    return;
            }
        }
    }
}

template <class Pixel, class Make_Pixels>
void compare_copies(std::int64_t first,
                    std::int64_t count,
                    const Make_Pixels& make_pixels,
                    const std::vector<Pixel>& source,
                    Hatch_Paint::Row hatch,
                    std::size_t skew) {
    Tail_Row<Pixel> in(source, skew);
    const auto pixels = make_pixels(in.data());
    const Source_Row<std::remove_cvref_t<decltype(pixels)>, Hatch_Paint::Row> row{pixels, in.data(),
                                                                                  hatch};
    const std::vector<Pixel> garbage(static_cast<std::size_t>(count), source.front());
    Tail_Row<Pixel> expected(garbage, skew);
    copy_then_patch(row, first, first + count, expected.data());
    for (const Row_Loops* loops : tables_here()) {
        Tail_Row<Pixel> fast(garbage, skew);
        loops->of<std::remove_cvref_t<decltype(pixels)>>().copy_hatched(row, first, first + count,
                                                                        fast.data());
        EXPECT_TRUE(fast == expected) << loops->name;
    }
}

// Hatched runs copied into the scratch row: every length up to past two groups of 32 pixels,
// starting at many phases of the pattern, on every pattern row, against memcpy and patch. The
// source row ends where the run does.
TEST(Row_Loops, copy_hatched_runs_as_copy_then_patch_does) {
    std::mt19937 random(1414);
    std::array<std::uint8_t, 256> inverse{};
    for (std::size_t k = 0; k < inverse.size(); ++k)
        inverse[k] = static_cast<std::uint8_t>(k * 11 + 5);
    for (std::int32_t pattern_row = 0; pattern_row < 32; ++pattern_row) {
        for (std::int64_t first = 0; first < 40; first += 5) {
            for (std::int64_t count = 1; count <= 70; ++count) {
                const Hatch_Paint::Row hatch{hatch_pattern[static_cast<std::size_t>(pattern_row)],
                                             static_cast<std::uint32_t>(random())};
                const auto skew = static_cast<std::size_t>(count % 5);
                SCOPED_TRACE("pattern row " + std::to_string(pattern_row) + ", origin " +
                             std::to_string(hatch.origin) + ", first " + std::to_string(first) +
                             ", count " + std::to_string(count));
                const auto n = static_cast<std::size_t>(first + count);
                std::vector<VX_RGB32> rgb32(n);
                std::vector<std::uint8_t> index8(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const auto bits = static_cast<std::uint32_t>(random());
                    rgb32[i] = {static_cast<std::uint8_t>(bits),
                                static_cast<std::uint8_t>(bits >> 8),
                                static_cast<std::uint8_t>(bits >> 16),
                                static_cast<std::uint8_t>((bits >> 24) | 1u)};
                    index8[i] = static_cast<std::uint8_t>(bits >> 3);
                }
                compare_copies(
                        first, count, [](const VX_RGB32* p) { return Rgb32_Pixels(p, 0); }, rgb32,
                        hatch, skew);
                compare_copies(
                        first, count,
                        [&](const std::uint8_t* p) {
                            return Index8_Pixels(p, 0, 300, inverse.data());
                        },
                        index8, hatch, skew);
                if (HasFailure())
                    return;
            }
        }
    }
}

// A forwarding row that keeps the runs it is handed.
struct Run_Recorder {
    template <class Source>
    void run(const Source&, std::int64_t i0, std::int64_t i1) {
        runs.emplace_back(i0, i1);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
};

// Each table's opacity bits against the pixels' own opacity, bit for bit and with the bits past
// n clear; then the runs scanned from them, in stretches of stretch pixels, against the runs of
// the per-pixel loop.
template <class Pixels>
void compare_runs(std::int64_t n,
                  const Pixels& pixels,
                  const typename Pixels::Pixel* source,
                  std::int64_t stretch) {
    const Source_Row<Pixels, Plain_Paint::Row> row{pixels, source, {}};
    Run_Recorder per_pixel;
    walk_row_per_pixel(n, row, No_Mask::Row{}, per_pixel);
    const auto words = static_cast<std::size_t>((n + 63) / 64);
    std::vector<std::uint64_t> expected(words);
    for (std::int64_t i = 0; i < n; ++i)
        if (opaque(row, i))
            expected[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
    for (const Row_Loops* loops : tables_here()) {
        std::vector<std::uint64_t> bits(words, 0x5A5A5A5A5A5A5A5Au);
        loops->of<Pixels>().opaque_bits(n, row, bits.data());
        EXPECT_EQ(bits, expected) << loops->name;
        Run_Recorder fast;
        Opaque_Run_Scan scan;
        const auto found = [&](std::int64_t i0, std::int64_t i1) { fast.run(row, i0, i1); };
        std::vector<std::uint64_t> part(static_cast<std::size_t>(stretch / 64));
        for (std::int64_t first = 0; first < n; first += stretch) {
            const std::int64_t count = std::min(stretch, n - first);
            const Source_Row<Pixels, Plain_Paint::Row> piece{pixels, source + first, {}};
            loops->of<Pixels>().opaque_bits(count, piece, part.data());
            scan.add(part.data(), count, first, found);
        }
        scan.finish(n, found);
        EXPECT_EQ(fast.runs, per_pixel.runs) << loops->name << ", stretches of " << stretch;
    }
}

TEST(Row_Loops, find_the_runs_the_per_pixel_loop_finds) {
    for_each_random_case(400, [](Random_Case& c) {
        const std::int32_t n = c.pick(0, 3) == 0 ? c.pick(0, 40) : c.pick(0, 300);
        // The opacity entries are only handed magic indices that can match a pixel.
        const std::int32_t magic_choices[] = {245, 0, 255};
        const std::int32_t magic = magic_choices[c.pick(0, 2)];
        const std::int64_t stretch = std::int64_t{64} << c.pick(0, 2);
        const std::int32_t longest = c.pick(1, 70);
        std::vector<VX_RGB32> rgb32(static_cast<std::size_t>(n));
        std::vector<std::uint8_t> index8(static_cast<std::size_t>(n));
        bool transparent = c.pick(0, 1) == 1;
        for (std::size_t i = 0, left = 0; i < index8.size(); ++i, --left) {
            if (left == 0) {
                transparent = !transparent;
                left = static_cast<std::size_t>(c.pick(1, longest));
            }
            const auto bits = static_cast<std::uint32_t>(c.random()());
            rgb32[i] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                        static_cast<std::uint8_t>(bits >> 16),
                        transparent ? std::uint8_t{0} : static_cast<std::uint8_t>(c.pick(1, 255))};
            index8[i] = transparent ? static_cast<std::uint8_t>(magic & 0xFF)
                                    : static_cast<std::uint8_t>(c.pick(0, 255));
        }
        const auto skew = static_cast<std::size_t>(c.pick(0, 7));
        SCOPED_TRACE("n " + std::to_string(n) + ", magic " + std::to_string(magic) + ", skew " +
                     std::to_string(skew) + ", stretch " + std::to_string(stretch));
        Tail_Row<VX_RGB32> rgb32_row(rgb32, skew);
        Tail_Row<std::uint8_t> index8_row(index8, skew);
        compare_runs(n, Rgb32_Pixels(rgb32_row.data(), 0), rgb32_row.data(), stretch);
        compare_runs(n, Index8_Pixels(index8_row.data(), 0, magic, nullptr), index8_row.data(),
                     stretch);
    });
}

// Every entry of every table answers alike for every magic index an int32 holds, not only for
// the 0..255 its callers hand the opacity entries: outside that range no pixel is transparent,
// whatever byte the index's low eight bits name, and rows hold that byte where the index
// would make them transparent.
TEST(Row_Loops, every_table_answers_alike_for_every_magic_index_the_type_holds) {
    const std::int32_t magics[] = {INT32_MIN, -256, -11, -1,         0,        245,
                                   255,       256,  501, 65536 + 37, INT32_MAX};
    for_each_random_case(200, [&](Random_Case& c) {
        const std::int32_t magic =
                magics[c.pick(0, static_cast<std::int32_t>(std::size(magics)) - 1)];
        const std::int32_t n = c.pick(0, 3) == 0 ? c.pick(0, 40) : c.pick(0, 300);
        const std::int32_t first_bit = c.pick(0, 7);
        const Hatch_Paint::Row hatch{hatch_pattern[static_cast<std::size_t>(c.pick(0, 31))],
                                     static_cast<std::uint32_t>(c.random()())};
        const auto skew = static_cast<std::size_t>(c.pick(0, 7));
        const std::int64_t stretch = std::int64_t{64} << c.pick(0, 2);
        SCOPED_TRACE("n " + std::to_string(n) + ", magic " + std::to_string(magic) + ", skew " +
                     std::to_string(skew));
        const Row_Case row(n, first_bit, c.pick(0, 4), magic, c);
        row.compare(n, first_bit, magic, hatch, skew);
        Tail_Row<std::uint8_t> index8_row(row.index8, skew);
        compare_runs(n, Index8_Pixels(index8_row.data(), 0, magic, nullptr), index8_row.data(),
                     stretch);
    });
}

// Streaming is for images far larger than any cache: never for an icon, never for an empty or
// negative size, and a size whose bytes would overflow 64 bits is answered without overflow.
TEST(Row_Loops, stream_only_images_far_larger_than_the_cache) {
    EXPECT_FALSE(rows_bypass_cache(16, 16, 4));
    EXPECT_FALSE(rows_bypass_cache(0, std::int64_t{1} << 31, 4));
    EXPECT_FALSE(rows_bypass_cache(std::int64_t{1} << 31, -1, 4));
    const bool huge = rows_bypass_cache(std::int64_t{1} << 32, std::int64_t{1} << 32, 4);
    EXPECT_EQ(huge, rows_bypass_cache(std::int64_t{1} << 20, std::int64_t{1} << 20, 4));
}

} // namespace
