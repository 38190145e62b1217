#pragma once

// Row loops that work on whole SSE2 vectors (the x86-64 baseline, so no run-time dispatch):
// 4 pixels of 32 bits or 16 of 8 bits at a time.
//  - Into the colour buffer, surviving pixels are blended branchlessly into the buffer row,
//    since random runs of transparency defeat a branch per vector. Hatch pixels, two columns
//    in 32, are patched in afterwards one by one through the pixel policy. Sixteen mask bits
//    that are all set are skipped in one step: suppressed pixels come in long stretches, so a
//    clipped image costs about what its visible part does. A dropped pixel is written back
//    with the value it had, which nothing on this thread can see.
//  - For forwarding, the ends of runs are found a vector at a time.
//
// The loops store exactly what walk_row_per_pixel stores, or hand on exactly its runs. They
// read the source and the buffer row only within the row's n pixels, and the mask only within
// the row's n bits. Included at the end of image_walk.h; without SSE2 the per-pixel loop
// serves.

#if defined(__SSE2__)

#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "pixels/image_walk.h"
#include "pixels/pixel_policies.h"

namespace fast_rows {

// The w bits (w <= 16) of a mask row from bit number t on, first bit in the top position of
// the answer. Only the bytes that hold those bits are read.
inline std::uint32_t mask_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int32_t w) {
    const std::int64_t t = mask.first.bit + i;
    const std::uint8_t* byte = mask.first.byte + (t >> 3);
    const auto offset = static_cast<std::int32_t>(t & 7);
    const std::int32_t bytes = (offset + w + 7) >> 3;
    std::uint32_t window = 0;
    for (std::int32_t b = 0; b < 3; ++b)
        window = (window << 8) | (b < bytes ? byte[b] : 0u);
    return (window >> (24 - offset - w)) & ((1u << w) - 1u);
}

// Set bits of w suppressed pixels from pixel i on; none without a mask.
inline std::uint32_t suppressed_bits(const No_Mask::Row&, std::int64_t, std::int32_t) {
    return 0;
}
inline std::uint32_t suppressed_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int32_t w) {
    return mask_bits(mask, i, w);
}

template <class Mask_Row>
constexpr bool masked = !std::is_same_v<Mask_Row, No_Mask::Row>;

// Lane j of the answer is all ones when bit 3 - j of bits is set.
inline __m128i lanes_of_4(std::uint32_t bits) {
    return _mm_set_epi32(-static_cast<std::int32_t>(bits & 1u),
                         -static_cast<std::int32_t>((bits >> 1) & 1u),
                         -static_cast<std::int32_t>((bits >> 2) & 1u),
                         -static_cast<std::int32_t>((bits >> 3) & 1u));
}

// Byte lane j of the answer is all ones when bit 15 - j of bits is set.
inline __m128i lanes_of_16(std::uint32_t bits) {
    const std::uint64_t broadcast = 0x0101010101010101u;
    const __m128i spread = _mm_set_epi64x(static_cast<std::int64_t>((bits & 0xFFu) * broadcast),
                                          static_cast<std::int64_t>((bits >> 8) * broadcast));
    const __m128i select = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

// Inverts the hatch pixels of the row that survive.
template <class Pixels, class Hatch_Row, class Mask_Row, class Pixel>
void patch_hatch_pixels(std::int64_t n,
                        const Source_Row<Pixels, Hatch_Row>& source,
                        const Mask_Row& mask,
                        Pixel* out) {
    // Without a branch: whether a hatch pixel survives is as random as the image.
    using Bits = std::conditional_t<sizeof(Pixel) == 1, std::uint8_t, std::uint32_t>;
    static_assert(sizeof(Bits) == sizeof(Pixel));
    for_each_hatch_pixel(source.hatch, 0, n, [&](std::int64_t i) {
        const bool keep = source.opaque(i) & !mask.suppressed(i);
        const auto inverted = std::bit_cast<Bits>(source.pixels.inverted(source.source[i]));
        const auto current = std::bit_cast<Bits>(out[i]);
        const auto choose = static_cast<Bits>(0u - static_cast<std::uint32_t>(keep));
        out[i] = std::bit_cast<Pixel>(
                static_cast<Bits>((inverted & choose) | (current & static_cast<Bits>(~choose))));
    });
}

// Bit j set when pixel i + j of the group of 16 (index8) or 4 (rgb32) is transparent.
inline std::uint32_t
transparent_bits(const Index8_Pixels& pixels, const std::uint8_t* row, std::int64_t i) {
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i magic = _mm_set1_epi8(static_cast<char>(pixels.magic & 0xFF));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes, magic)));
}

inline std::uint32_t transparent_bits(const Rgb32_Pixels&, const VX_RGB32* row, std::int64_t i) {
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i alpha =
            _mm_and_si128(lanes, _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u)));
    return static_cast<std::uint32_t>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128()))));
}

template <class Pixels>
constexpr std::int64_t group = 16 / sizeof(typename Pixels::Pixel);

// A magic index outside 0..255 leaves every indexed pixel opaque.
inline bool may_be_transparent(const Index8_Pixels& pixels) {
    return pixels.magic >= 0 && pixels.magic <= 255;
}
inline bool may_be_transparent(const Rgb32_Pixels&) {
    return true;
}

// The first pixel from i on that is opaque (want_opaque) or transparent, or n.
template <class Source>
std::int64_t next_pixel(const Source& source, std::int64_t i, std::int64_t n, bool want_opaque) {
    constexpr std::int64_t w = group<std::remove_cvref_t<decltype(source.pixels)>>;
    constexpr std::uint32_t all = (1u << w) - 1u;
    for (; i + w <= n; i += w) {
        std::uint32_t hits = transparent_bits(source.pixels, source.source, i);
        if (want_opaque)
            hits = ~hits & all;
        if (hits != 0)
            return i + std::countr_zero(hits);
    }
    for (; i < n; ++i)
        if (source.opaque(i) == want_opaque)
            return i;
    return n;
}

} // namespace fast_rows

template <class Hatch_Row, class Mask_Row>
void walk_row(std::int64_t n,
              const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
              const Mask_Row& mask,
              Buffer_Target<VX_RGB32>::Row& row) {
    using namespace fast_rows;
    const VX_RGB32* in = source.source;
    VX_RGB32* out = row.pixels();
    const __m128i alpha = _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    auto blend_4 = [&](std::int64_t at, std::uint32_t suppressed) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        __m128i drop = _mm_cmpeq_epi32(_mm_and_si128(pixels, alpha), zero);
        if constexpr (masked<Mask_Row>)
            drop = _mm_or_si128(drop, lanes_of_4(suppressed));
        auto* target = reinterpret_cast<__m128i*>(out + at);
        const __m128i old = _mm_loadu_si128(target);
        _mm_storeu_si128(target,
                         _mm_or_si128(_mm_andnot_si128(drop, pixels), _mm_and_si128(drop, old)));
    };
    std::int64_t i = 0;
    // Sixteen pixels to one read of the mask, and none at all where it suppresses them all.
    for (; i + 16 <= n; i += 16) {
        const std::uint32_t suppressed = suppressed_bits(mask, i, 16);
        if (masked<Mask_Row> && suppressed == 0xFFFFu)
            continue;
        for (std::int32_t q = 0; q < 4; ++q)
            blend_4(i + 4 * q, (suppressed >> (12 - 4 * q)) & 0xFu);
    }
    for (; i + 4 <= n; i += 4)
        blend_4(i, suppressed_bits(mask, i, 4));
    for (; i < n; ++i)
        if (source.opaque(i) && !mask.suppressed(i))
            out[i] = in[i];
    patch_hatch_pixels(n, source, mask, out);
}

template <class Hatch_Row, class Mask_Row>
void walk_row(std::int64_t n,
              const Source_Row<Index8_Pixels, Hatch_Row>& source,
              const Mask_Row& mask,
              Buffer_Target<std::uint8_t>::Row& row) {
    using namespace fast_rows;
    const std::uint8_t* in = source.source;
    std::uint8_t* out = row.pixels();
    // A magic index outside 0..255 leaves every pixel opaque.
    const std::int32_t magic = source.pixels.magic;
    const bool has_magic = magic >= 0 && magic <= 255;
    const __m128i magic_lanes = _mm_set1_epi8(static_cast<char>(magic & 0xFF));
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint32_t suppressed = suppressed_bits(mask, i, 16);
        if (masked<Mask_Row> && suppressed == 0xFFFFu)
            continue;
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i drop = has_magic ? _mm_cmpeq_epi8(pixels, magic_lanes) : _mm_setzero_si128();
        if constexpr (masked<Mask_Row>)
            drop = _mm_or_si128(drop, lanes_of_16(suppressed));
        auto* target = reinterpret_cast<__m128i*>(out + i);
        const __m128i old = _mm_loadu_si128(target);
        _mm_storeu_si128(target,
                         _mm_or_si128(_mm_andnot_si128(drop, pixels), _mm_and_si128(drop, old)));
    }
    for (; i < n; ++i)
        if (source.opaque(i) && !mask.suppressed(i))
            out[i] = in[i];
    patch_hatch_pixels(n, source, mask, out);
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
    std::int64_t i = next_pixel(source, 0, n, true);
    while (i < n) {
        const std::int64_t end = next_pixel(source, i + 1, n, false);
        out.run(source, i, end);
        i = next_pixel(source, end, n, true);
    }
}

#endif
