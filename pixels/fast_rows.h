#pragma once

// Row loops that work on whole vectors: SSE2 (the x86-64 baseline) everywhere, and AVX2 where
// the processor has it, chosen once at run time, so that the module runs on any x86-64.
//  - Into the colour buffer, surviving pixels are blended branchlessly into the buffer row,
//    since random runs of transparency defeat a branch per vector. On a hatched row the hatch
//    pixels, two columns in 32, sit at places that follow from the row mask and the column
//    origin alone: 32-bit ones are inverted inside the vector by a per-row XOR table, 8-bit
//    ones (a table lookup) are looked up two per 32 pixels and moved into the vector by a
//    byte shuffle (AVX2) or patched in after it (SSE2, which has no such shuffle). The mask is
//    read 64 bits at a time: a word that suppresses every pixel is skipped in one step, since
//    suppressed pixels come in long stretches and a clipped image then costs about what its
//    visible part does, and a word that suppresses none takes the unmasked loop. A dropped
//    pixel is written back with the value it had, which nothing on this thread can see. Plain
//    unmasked rows store a stretch in which every pixel survives without reading the buffer.
//  - For forwarding, the ends of runs are found a vector at a time, and hatched runs are
//    copied into the scratch row a vector at a time.
//
// The loops store exactly what walk_row_per_pixel stores, or hand on exactly its runs. They
// read the source and the buffer row only within the row's n pixels, and the mask only within
// the row's n bits. Included at the end of image_walk.h; on a target without them (see
// row_loop_isa.h) the per-pixel loop serves.

#include "pixels/row_loop_isa.h"

#if IMAGE_FILTER_X86_ROW_LOOPS

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "pixels/fast_rows_vectors.h"
#include "pixels/hatch_pattern.h"
#include "pixels/image_walk.h"
#include "pixels/pixel_policies.h"

namespace fast_rows {

// Whether the processor runs AVX2 code (the check includes the operating system's saving of
// the wider registers). Asked once; the answer never changes while the module is loaded.
inline bool avx2_supported() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

template <class Mask_Row>
constexpr bool masked = !std::is_same_v<Mask_Row, No_Mask::Row>;

// The w bits (w <= 32) of a mask row from pixel i on, the first in the top position of the
// answer. Only the bytes that hold those bits are read.
inline std::uint32_t mask_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int64_t w) {
    const std::int64_t t = mask.first.bit + i;
    const std::uint8_t* byte = mask.first.byte + (t >> 3);
    const std::int64_t offset = t & 7;
    const std::int64_t bytes = (offset + w + 7) >> 3;
    std::uint64_t window = 0;
    for (std::int64_t b = 0; b < 5; ++b)
        window = (window << 8) | (b < bytes ? byte[b] : 0u);
    return static_cast<std::uint32_t>((window >> (40 - offset - w)) &
                                      ((std::uint64_t{1} << w) - 1u));
}

// Set bits of w suppressed pixels from pixel i on; none without a mask.
inline std::uint32_t suppressed_bits(const No_Mask::Row&, std::int64_t, std::int64_t) {
    return 0;
}
inline std::uint32_t suppressed_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int64_t w) {
    return mask_bits(mask, i, w);
}

// The 64 bits of pixels i to i + 63, all within the row, pixel i in the top bit. The ninth
// byte is read only when the bits straddle it.
inline std::uint64_t mask_word(const Clip_Mask::Row& mask, std::int64_t i) {
    const std::int64_t t = mask.first.bit + i;
    const std::uint8_t* byte = mask.first.byte + (t >> 3);
    const std::int64_t offset = t & 7;
    std::uint64_t word;
    std::memcpy(&word, byte, sizeof word);
    // Mask bytes run most significant bit first, so the first byte belongs on top.
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    if (offset != 0)
        word = (word << offset) | (std::uint64_t{byte[8]} >> (8 - offset));
    return word;
}

// The per-pixel loop, storing straight into the row: what rows too short for a vector take.
template <class Pixels, class Hatch_Row, class Mask_Row, class Pixel>
void store_row_per_pixel(std::int64_t n,
                         const Source_Row<Pixels, Hatch_Row>& source,
                         const Mask_Row& mask,
                         Pixel* out) noexcept {
    for (std::int64_t i = 0; i < n; ++i)
        if (source.opaque(i) && !mask.suppressed(i))
            out[i] = source.output(i);
}

inline constexpr std::uint32_t rgb32_alpha_bits = 0xFF000000u;

// A 32-bit pixel is inverted by an XOR of its colour bytes; the table of a row holds that
// XOR for every hatch pixel and 0 elsewhere, entry p for the pixels p + 32 m. The entries past
// 32 repeat the first ones, so that a vector may start at any phase.
inline constexpr std::int64_t hatch_xor_entries = 40;

template <class Hatch_Row>
void fill_hatch_xor(const Hatch_Row& hatch, std::uint32_t (&table)[hatch_xor_entries]) {
    const auto inverting = std::bit_cast<std::uint32_t>(Rgb32_Pixels::inverted(VX_RGB32{}));
    for (std::int64_t p = 0; p < hatch_xor_entries; ++p)
        table[p] = hatch.test(p) ? inverting : 0u;
}

// Every row of the pattern marks two columns, so each group of 32 pixels holds two hatch
// pixels: the loops patch exactly two.
inline constexpr bool two_columns_a_row = [] {
    for (const std::uint32_t row : hatch_pattern)
        if (std::popcount(row) != 2)
            return false;
    return true;
}();
static_assert(two_columns_a_row);

// Where the two hatch pixels of the group of 32 from pixel at on lie, counted from at.
template <class Hatch_Row>
void hatch_spots(const Hatch_Row& hatch, std::int64_t at, std::int64_t (&spots)[2]) {
    std::uint32_t bits = hatch.mask;
    for (std::int64_t& spot : spots) {
        const auto column = static_cast<std::uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
        spot = (column - hatch.origin - static_cast<std::uint32_t>(at)) & 31u;
    }
}

} // namespace fast_rows

namespace fast_rows::sse2 {
using V = Sse2_Vectors;
#define FAST_ROWS_TARGET
#include "pixels/fast_rows_loops.h"
#undef FAST_ROWS_TARGET
} // namespace fast_rows::sse2

namespace fast_rows::avx2 {
using V = Avx2_Vectors;
#define FAST_ROWS_TARGET FAST_ROWS_AVX2
#include "pixels/fast_rows_loops.h"
#undef FAST_ROWS_TARGET
} // namespace fast_rows::avx2

namespace fast_rows {

// A magic index outside 0..255 leaves every indexed pixel opaque.
inline bool may_be_transparent(const Index8_Pixels& pixels) {
    return pixels.magic >= 0 && pixels.magic <= 255;
}
inline bool may_be_transparent(const Rgb32_Pixels&) {
    return true;
}

} // namespace fast_rows

// The colour-buffer rows, on the widest vectors the processor has.
template <class Hatch_Row, class Mask_Row>
void walk_row(std::int64_t n,
              const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
              const Mask_Row& mask,
              Buffer_Target<VX_RGB32>::Row& row) {
    if (fast_rows::avx2_supported())
        fast_rows::avx2::store_row(n, source, mask, row.pixels());
    else
        fast_rows::sse2::store_row(n, source, mask, row.pixels());
}

template <class Hatch_Row, class Mask_Row>
void walk_row(std::int64_t n,
              const Source_Row<Index8_Pixels, Hatch_Row>& source,
              const Mask_Row& mask,
              Buffer_Target<std::uint8_t>::Row& row) {
    if (fast_rows::avx2_supported())
        fast_rows::avx2::store_row(n, source, mask, row.pixels());
    else
        fast_rows::sse2::store_row(n, source, mask, row.pixels());
}

// Hatched runs copied into the scratch row a vector at a time.
template <class Pixels, class Hatch_Row, class Pixel>
requires std::is_same_v<Pixel, typename Pixels::Pixel>
void copy_hatched_run(const Source_Row<Pixels, Hatch_Row>& source,
                      std::int64_t first,
                      std::int64_t stop,
                      Pixel* chunk) {
    if (fast_rows::avx2_supported())
        fast_rows::avx2::copy_hatched_run(source, first, stop, chunk);
    else
        fast_rows::sse2::copy_hatched_run(source, first, stop, chunk);
}

// Runs found a vector at a time, for targets that need only the runs (the forwarding ones).
template <class Pixels, class Hatch_Row, class Out_Row>
requires Out_Row::takes_runs_only void walk_row(std::int64_t n,
                                                const Source_Row<Pixels, Hatch_Row>& source,
                                                const No_Mask::Row&,
                                                Out_Row& out) {
    using namespace fast_rows;
    if (!may_be_transparent(source.pixels)) {
        if (n > 0)
            out.run(source, 0, n);
        return;
    }
    if (avx2_supported())
        avx2::find_runs(n, source, out);
    else
        sse2::find_runs(n, source, out);
}

#endif
