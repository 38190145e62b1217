// The row loops on 64-byte vectors and mask registers; built with AVX-512 F, BW and VL (which
// every processor with BW has), and chosen only where the processor runs them.
//
// A row is a masked copy. One mask-register value per vector says which lanes are stored: the
// opaque ones (alpha not 0, or pixel not the magic index), less those the clip mask suppresses;
// the store writes those lanes and leaves the others untouched, so the colour buffer is never
// read and nothing is blended. Hatch pixels are the lanes of a constant mask per row: 32-bit
// ones are inverted by a masked XOR, indexed ones take their inverse index from a byte permute
// over the 256-entry table (VBMI) or, on processors without it, from four lookups moved into
// the vector by a byte shuffle. A row's last, partial vector is read and stored through the
// same lane masks, so nothing outside the row is loaded or stored, whatever the row's length.
//
// Everything this unit compiles lies in namespace avx512 (tests/weak_symbols_check.cmake says
// why).
#include "pixels/row_loops.h"

#if defined(__x86_64__)

#include <bit>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "pixels/hatch_pattern.h"
#include "pixels/source_row.h"

namespace avx512 {

// clang-format off
#include "pixels/row_loops_rules.inc"
#include "pixels/row_loops_vector_parts.inc"
// clang-format on

using Vec = __m512i;

constexpr std::uint64_t all_lanes = ~std::uint64_t{0};

// Lanes [0, count) of a mask register, count in 0..64.
inline std::uint64_t first_lanes(std::int64_t count) noexcept {
    return count >= 64 ? all_lanes : (std::uint64_t{1} << count) - 1u;
}

// The 32 hatch lanes of a row from pixel at on: bit j set when pixel at + j is a hatch pixel.
// The pattern repeats every 32 pixels, so these bits hold for every 32 pixels further on.
template <class Hatch_Row>
std::uint32_t hatch_lanes(const Hatch_Row& hatch, std::int64_t at) noexcept {
    if constexpr (Hatch_Row::hatched)
        return rotated_right(hatch.mask, hatch.origin + static_cast<std::uint32_t>(at));
    else
        return 0;
}

// Clip mask bytes run most significant bit first, mask-register lanes least significant first:
// a word with pixel i in the top bit, as Mask_Words reads it, becomes one with pixel i in bit 0
// by reversing all 64 bits (the byte order, then the bits within each byte).
inline std::uint64_t lanes_of(std::uint64_t word) noexcept {
    word = __builtin_bswap64(word);
    word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
    word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
    return ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

// Pixels i to i + 63 as mask-register lanes, a set lane suppressed: all_lanes when every one
// is. A word all clear or all suppressed reads the same either way round, so only a mixed one
// is reversed.
inline std::uint64_t suppressed_lanes(const Mask_Words& words, std::int64_t i) noexcept {
    const std::uint64_t word = words.at(i);
    return word == 0 || word == all_lanes ? word : lanes_of(word);
}

// The suppressed lanes of the count < 64 pixels from pixel i on, the rest of a row, read by
// the shared reader (only the bytes that hold their bits) and tested lane by lane: byte lane j
// takes the mask byte that holds pixel j's bit and tests that bit.
inline std::uint64_t
last_suppressed_lanes(const Mask_Words& words, std::int64_t i, std::int64_t count) noexcept {
    // Pixel 0's byte lowest, as the bytes lie in the mask.
    const std::uint64_t bytes = __builtin_bswap64(words.first(i, count));
    // A rest the mask leaves open, as it does an icon inside its clip region, skips the test.
    if (bytes == 0)
        return 0;
    alignas(64) static constexpr std::uint8_t byte_of_lane[64] = {
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
            2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
            5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
    const Vec spread = _mm512_shuffle_epi8(_mm512_set1_epi64(static_cast<long long>(bytes)),
                                           _mm512_load_si512(byte_of_lane));
    const Vec bit_of_lane = _mm512_set1_epi64(static_cast<long long>(0x0102040810204080u));
    return _mm512_test_epi8_mask(spread, bit_of_lane) & first_lanes(count);
}

inline std::uint64_t
last_suppressed_lanes(const No_Mask::Row&, std::int64_t, std::int64_t) noexcept {
    return 0;
}

// The suppressed lanes of the sixteen pixels from pixel 16 q on, of mask bits top_first holds
// with its first pixel on top: lane j tests bit 31 - j of those pixels' 32 bits.
inline std::uint32_t suppressed_16(std::uint64_t top_first, std::int64_t q) noexcept {
    const auto bits = static_cast<std::uint32_t>((top_first << (16 * q)) >> 32);
    const Vec lane_bits = _mm512_set_epi32(1 << 16, 1 << 17, 1 << 18, 1 << 19, 1 << 20, 1 << 21,
                                           1 << 22, 1 << 23, 1 << 24, 1 << 25, 1 << 26, 1 << 27,
                                           1 << 28, 1 << 29, 1 << 30, static_cast<int>(1u << 31));
    return _mm512_test_epi32_mask(_mm512_set1_epi32(static_cast<std::int32_t>(bits)), lane_bits);
}

// ---- Images larger than the cache: whole vectors stored by streaming stores, which go to
// memory without fetching the line first. They need 64-byte aligned addresses, so a streaming
// row is cut at the first aligned pixel: the head goes the cached way, the rest is a row of its
// own, its hatch and mask moved with it. Streaming stores are weakly ordered: the thread that
// made them reads them back in order, and the store fence the writer calls after the image's
// last row (finish) orders them before anything it does later, so that any later reader sees
// what a writer stored as with plain stores. What is not streamed goes through the cache with the
// buffer's lines some way ahead fetched for writing: out of the cache, a masked store that misses
// otherwise waits for its line, and the rows run at two thirds of memcpy (bench/README.md).

enum class Stores {
    cached,    // every store through the cache
    fetched,   // through the cache, the buffer's lines fetched for writing ahead of the stores
    streaming, // cut at the first aligned pixel, then streamed
    streamed,  // already aligned: lines streamed while the source keeps every pixel the mask
               // lets through (32-bit lines the mask cuts stored through the cache), then fetched
};

// How far ahead of its stores a fetched row asks for the buffer's lines: the same line of the
// next row where the caller says where that is, eight lines further on in this row where it
// does not. Writers walk the buffer's rows downwards, against the processor's own fetching, and
// a row's first lines would miss with any distance within the row (bench/README.md). A fetch is
// a hint, which never faults, wherever it points.
inline constexpr std::ptrdiff_t fetch_ahead_bytes = 512;

template <class Row>
inline std::ptrdiff_t fetch_distance(const Row& source) noexcept {
    return source.next_row_bytes != 0 ? source.next_row_bytes : fetch_ahead_bytes;
}

// Whether the mask cuts a row's whole words of 64 pixels anywhere: suppresses some of a word's
// pixels and not all. Stops at the first such word.
inline bool cut_by_mask(std::int64_t n, const Mask_Words& words) noexcept {
    for (std::int64_t i = 0; i + 64 <= n; i += 64)
        if (const std::uint64_t word = words.at(i); word != 0 && word != all_lanes)
            return true;
    return false;
}

// Stores a row of a streaming entry: the head before the first aligned pixel through fetched,
// the rest through streamed. Rows too short to gain, or never aligned, go the fetched way whole,
// and so do indexed rows the mask cuts: their lines that the mask leaves mixed, merged and
// streamed, or stored through the cache beside streamed ones, made the row slower than the
// fetched way whole, however few the cuts (an indexed image of 4096 x 4096, 16 MiB each way,
// still profits from a 32 MiB cache); 32-bit rows gained from streaming at every density of
// cuts measured (bench/README.md).
template <class Pixels, class Hatch_Row, class Mask_Row, class Fetched, class Streamed>
inline void store_streaming(std::int64_t n,
                            const Source_Row<Pixels, Hatch_Row>& source,
                            const Mask_Row& mask,
                            typename Pixels::Pixel* out,
                            Fetched fetched,
                            Streamed streamed) noexcept {
    const std::int64_t head = pixels_to_line(out, sizeof(*out));
    if (head < 0 || n < head + 256) {
        fetched(n, source, mask, out);
        return;
    }
    if constexpr (masked<Mask_Row> && sizeof(*out) == 1) {
        if (cut_by_mask(n - head, mask_words(moved(mask, head)))) {
            fetched(n, source, mask, out);
            return;
        }
    }
    if (head > 0)
        fetched(head, source, mask, out);
    streamed(n - head, moved(source, head), moved(mask, head), out + head);
}

void fence_streamed_stores() noexcept {
    _mm_sfence();
}

// ---- 32-bit pixels: sixteen to a vector.

inline constexpr std::uint32_t rgb32_lane_bits = 0xFFFFu;

// Lanes of the vector at in that take part: those the row holds (within), less the suppressed
// ones, less the transparent ones; stored from the source, hatch lanes inverted.
// The vector at in, hatch lanes inverted, and the lanes of it that take part: those the row
// holds (within), less the suppressed ones, less the transparent ones.
struct Rgb32_Vector {
    Vec pixels;
    __mmask16 keep;
};

template <bool Hatched, bool Whole>
inline Rgb32_Vector rgb32_vector(const VX_RGB32* in,
                                 std::uint32_t within,
                                 std::uint32_t hatch,
                                 std::uint32_t suppressed) noexcept {
    const Vec alpha = _mm512_set1_epi32(static_cast<std::int32_t>(rgb32_alpha_bits));
    Vec pixels;
    if constexpr (Whole)
        pixels = _mm512_loadu_si512(in);
    else
        pixels = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(within), in);
    const __mmask16 keep = _mm512_mask_test_epi32_mask(static_cast<__mmask16>(within & ~suppressed),
                                                       pixels, alpha);
    if constexpr (Hatched)
        pixels = _mm512_mask_xor_epi32(
                pixels, static_cast<__mmask16>(hatch), pixels,
                _mm512_set1_epi32(static_cast<std::int32_t>(rgb32_inverting)));
    return {pixels, keep};
}

// Stores the lanes of the vector at in that take part, from the source.
template <bool Hatched, bool Whole>
inline void store_rgb32_vector(const VX_RGB32* in,
                               VX_RGB32* out,
                               std::uint32_t within,
                               std::uint32_t hatch,
                               std::uint32_t suppressed) noexcept {
    const Rgb32_Vector v = rgb32_vector<Hatched, Whole>(in, within, hatch, suppressed);
    _mm512_mask_storeu_epi32(out, v.keep, v.pixels);
}

// Sixty-four pixels of a streamed row, out 64-byte aligned: true where they were stored with
// the row left on streaming stores, false where they went through the cache and the rest of the
// row is to go the fetched way. Lines where every pixel is stored are streamed. Where the
// source leaves out a pixel the mask lets through, the step goes through the cache (false).
// Otherwise the lines the mask cuts go through the cache by masked stores, the same line of the
// next row fetched for writing where the caller says where that is, since a mask's edges mostly
// lie at the same columns row after row; the lines it suppresses whole are not touched, and the
// row stays on streaming stores (true). A cut line merged with the buffer's old bytes and
// streamed whole ran as fast across slits as these stores, but slower across a star's slanted
// edges, where its read waits on a line the next row's fetch missed (bench/README.md).
template <bool Hatched, bool Clipped>
inline bool stream_rgb32_step(const VX_RGB32* in,
                              VX_RGB32* out,
                              const std::uint32_t (&hatch)[2],
                              std::uint64_t suppressed,
                              std::ptrdiff_t next_row_bytes) noexcept {
    Rgb32_Vector v[4];
    unsigned whole = rgb32_lane_bits, left_out = 0;
    for (std::int64_t q = 0; q < 4; ++q) {
        const auto shut = static_cast<std::uint32_t>(suppressed >> (16 * q)) & rgb32_lane_bits;
        v[q] = rgb32_vector<Hatched, true>(in + 16 * q, rgb32_lane_bits, hatch[q & 1], shut);
        whole &= v[q].keep;
        if constexpr (Clipped)
            left_out |= ~shut & ~v[q].keep & rgb32_lane_bits;
    }
    if (whole == rgb32_lane_bits) {
        for (std::int64_t q = 0; q < 4; ++q)
            _mm512_stream_si512(reinterpret_cast<Vec*>(out + 16 * q), v[q].pixels);
        return true;
    }
    // Unclipped rows leave here, as they did before there were cut lines: the test and the
    // registers it takes slowed hatched rows by a seventh (bench/README.md).
    if (Clipped && left_out == 0) {
        for (std::int64_t q = 0; q < 4; ++q) {
            if (v[q].keep == rgb32_lane_bits) {
                _mm512_stream_si512(reinterpret_cast<Vec*>(out + 16 * q), v[q].pixels);
            } else if (v[q].keep != 0) {
                if (next_row_bytes != 0)
                    fetch_for_writing(out + 16 * q, next_row_bytes);
                _mm512_mask_storeu_epi32(out + 16 * q, v[q].keep, v[q].pixels);
            }
        }
        return true;
    }
    for (std::int64_t q = 0; q < 4; ++q)
        _mm512_mask_storeu_epi32(out + 16 * q, v[q].keep, v[q].pixels);
    return false;
}

template <class Hatch_Row, class Mask_Row, Stores Way = Stores::cached>
void store_row(std::int64_t n,
               const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
               const Mask_Row& mask,
               VX_RGB32* out) noexcept;

// Vector q of every 64 pixels has the hatch lanes of half q % 2 of the pattern.
template <class Hatch_Row>
struct Rgb32_Hatch_Halves {
    explicit Rgb32_Hatch_Halves(const Hatch_Row& hatch) noexcept {
        const std::uint32_t pattern = hatch_lanes(hatch, 0);
        half[0] = pattern & rgb32_lane_bits;
        half[1] = pattern >> 16;
    }

    std::uint32_t half[2];
};

// Pixels i to n - 1 of a 32-bit row, fewer than 64, i a multiple of 64: a row's end, or all of
// a short row. Their mask bits, pixel i on top, are tested lane by lane rather than reversed
// into lanes: the shorter path for the few vectors of a row's end.
template <class Hatch_Row, class Mask_Row>
inline void store_rgb32_rest(std::int64_t i,
                             std::int64_t n,
                             const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
                             const Mask_Row& mask,
                             VX_RGB32* out) noexcept {
    const VX_RGB32* const in = source.source;
    const Rgb32_Hatch_Halves<Hatch_Row> hatch(source.hatch);
    const std::uint64_t within = first_lanes(n - i);
    [[maybe_unused]] std::uint64_t rest = 0;
    if constexpr (masked<Mask_Row>)
        rest = mask_words(mask).first(i, n - i);
    for (std::int64_t q = 0; i + 16 * q < n; ++q) {
        std::uint32_t suppressed = 0;
        if constexpr (masked<Mask_Row>)
            // A rest the mask leaves open, as it does an icon inside its clip region, skips
            // the lane test.
            suppressed = rest == 0 ? 0u : suppressed_16(rest, q);
        store_rgb32_vector<Hatch_Row::hatched, false>(
                in + i + 16 * q, out + i + 16 * q,
                static_cast<std::uint32_t>(within >> (16 * q)) & rgb32_lane_bits, hatch.half[q & 1],
                suppressed);
    }
}

// A 32-bit row of 64 pixels or more: its whole steps of 64, then its rest. Out of line: the
// steps' constants (the lane order of mask words, above all) take registers that a short row,
// an icon's or a glyph's, would otherwise save and restore on every call.
template <class Hatch_Row, class Mask_Row, Stores Way>
[[gnu::noinline]] void store_rgb32_steps(std::int64_t n,
                                         const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
                                         const Mask_Row& mask,
                                         VX_RGB32* out) noexcept {
    constexpr bool hatched = Hatch_Row::hatched;
    const VX_RGB32* const in = source.source;
    const Rgb32_Hatch_Halves<Hatch_Row> halves(source.hatch);
    const std::uint32_t(&hatch)[2] = halves.half;
    [[maybe_unused]] const auto words = mask_words(mask);
    [[maybe_unused]] const std::ptrdiff_t ahead = fetch_distance(source);
    std::int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t suppressed = 0;
        if constexpr (masked<Mask_Row>) {
            // Suppressed pixels come in long stretches: none of them costs a read of the source.
            suppressed = suppressed_lanes(words, i);
            if (suppressed == all_lanes)
                continue;
        }
        if constexpr (Way == Stores::streamed) {
            // Streamed while the source leaves out no pixel the mask lets through; from the
            // first step where it does, the rest of the row goes the fetched way. Transparency
            // that ends one step seldom ends there (a sprite's runs, a half-transparent image),
            // and lines stored through the cache beside streamed ones cost more than among
            // cached ones (bench/README.md); the mask's edges are few to a row.
            if (stream_rgb32_step<hatched, masked<Mask_Row>>(in + i, out + i, hatch, suppressed,
                                                             source.next_row_bytes))
                continue;
            i += 64;
            const auto rest = moved(source, i);
            store_row<Hatch_Row, Mask_Row, Stores::fetched>(n - i, rest, moved(mask, i), out + i);
            return;
        }
        if constexpr (Way == Stores::fetched)
            for (std::int64_t q = 0; q < 4; ++q)
                fetch_for_writing(out + i + 16 * q, ahead);
        for (std::int64_t q = 0; q < 4; ++q)
            store_rgb32_vector<hatched, true>(
                    in + i + 16 * q, out + i + 16 * q, rgb32_lane_bits, hatch[q & 1],
                    static_cast<std::uint32_t>(suppressed >> (16 * q)) & rgb32_lane_bits);
    }
    if (i < n)
        store_rgb32_rest(i, n, source, mask, out);
}

template <class Hatch_Row, class Mask_Row, Stores Way>
void store_row(std::int64_t n,
               const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
               const Mask_Row& mask,
               VX_RGB32* out) noexcept {
    if constexpr (Way == Stores::streaming) {
        store_streaming(n, source, mask, out, &store_row<Hatch_Row, Mask_Row, Stores::fetched>,
                        &store_row<Hatch_Row, Mask_Row, Stores::streamed>);
        return;
    }
    if (n >= 64) {
        store_rgb32_steps<Hatch_Row, Mask_Row, Way>(n, source, mask, out);
        return;
    }
    if (n > 0)
        store_rgb32_rest(0, n, source, mask, out);
}

// ---- 8-bit pixels: sixty-four to a vector, so that the hatch lanes of every vector of a row
// are the same, the pattern twice over.

inline std::uint64_t twice(std::uint32_t pattern) noexcept {
    return std::uint64_t{pattern} | std::uint64_t{pattern} << 32;
}

// The inverse indices of a vector's hatch lanes by VBMI's two-table byte permute: 128 entries
// per permute, the pixel's top bit choosing between the two halves of the table. The permute is
// written out as the one instruction, since the unit is built without VBMI so that the compiler
// uses it nowhere else; only the table chosen where the processor runs VBMI comes here.
struct Permuted_Inverse {
    static constexpr bool reads_memory = false;

    explicit Permuted_Inverse(const std::uint8_t* inverse) noexcept
        : table{_mm512_loadu_si512(inverse), _mm512_loadu_si512(inverse + 64),
                _mm512_loadu_si512(inverse + 128), _mm512_loadu_si512(inverse + 192)} {}

    static Vec permute(Vec low, Vec indices, Vec high) noexcept {
        // vpermi2b: each byte of indices becomes entry indices & 127 of low : high.
        __asm__("vpermi2b %[high], %[low], %[indices]"
                : [indices] "+v"(indices)
                : [low] "v"(low), [high] "v"(high));
        return indices;
    }

    Vec hatched(Vec pixels, std::uint64_t hatch, const std::uint8_t*) const noexcept {
        const Vec lower = permute(table[0], pixels, table[1]);
        const Vec upper = permute(table[2], pixels, table[3]);
        const __mmask64 top = _mm512_movepi8_mask(pixels);
        return _mm512_mask_mov_epi8(pixels, hatch, _mm512_mask_mov_epi8(lower, top, upper));
    }

    Vec table[4];
};

// Without VBMI: the four hatch pixels of a vector are looked up one by one and moved into their
// lanes by one byte shuffle, which reads within each 16-byte lane, where the four bytes stand
// repeated.
struct Shuffled_Inverse {
    static constexpr bool reads_memory = true;

    // spots: where the two hatch pixels of every 32 lie, counted from a vector's first pixel.
    Shuffled_Inverse(const std::uint8_t* inverse_index, const std::int64_t (&spots)[2]) noexcept
        : inverse(inverse_index), first(spots[0]), second(spots[1]) {
        // Lane first (and first + 32) takes byte 0 (2), lane second (second + 32) byte 1 (3).
        const Vec halves = _mm512_mask_blend_epi8(0xFFFFFFFF00000000u, _mm512_set1_epi8(1),
                                                  _mm512_set1_epi8(3));
        order = _mm512_mask_sub_epi8(halves, twice(std::uint32_t{1} << first), halves,
                                     _mm512_set1_epi8(1));
    }

    // in: the vector's 64 pixels, all readable.
    Vec hatched(Vec pixels, std::uint64_t hatch, const std::uint8_t* in) const noexcept {
        const std::uint32_t four = std::uint32_t{inverse[in[first]]} |
                                   std::uint32_t{inverse[in[second]]} << 8 |
                                   std::uint32_t{inverse[in[first + 32]]} << 16 |
                                   std::uint32_t{inverse[in[second + 32]]} << 24;
        const Vec placed =
                _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<std::int32_t>(four)), order);
        return _mm512_mask_mov_epi8(pixels, hatch, placed);
    }

    const std::uint8_t* inverse;
    std::int64_t first, second;
    Vec order;
};

// For plain rows: no hatch lanes at all.
struct No_Inverse {
    static constexpr bool reads_memory = false;

    Vec hatched(Vec pixels, std::uint64_t, const std::uint8_t*) const noexcept { return pixels; }
};

template <class Hatch_Row, bool Vbmi>
using Inverse_For =
        std::conditional_t<!Hatch_Row::hatched,
                           No_Inverse,
                           std::conditional_t<Vbmi, Permuted_Inverse, Shuffled_Inverse>>;

template <class Inverse, class Hatch_Row>
Inverse make_inverse(const Source_Row<Index8_Pixels, Hatch_Row>& source) noexcept {
    if constexpr (std::is_same_v<Inverse, Permuted_Inverse>) {
        return Permuted_Inverse(source.pixels.inverse);
    } else if constexpr (std::is_same_v<Inverse, Shuffled_Inverse>) {
        // The row mask's two bits, lowest first, as pixels of the row.
        const std::uint32_t mask = source.hatch.mask;
        const auto low = static_cast<std::uint32_t>(__builtin_ctz(mask));
        const auto high = static_cast<std::uint32_t>(__builtin_ctz(mask & (mask - 1u)));
        const std::int64_t spots[2] = {(low - source.hatch.origin) & 31u,
                                       (high - source.hatch.origin) & 31u};
        return Shuffled_Inverse(source.pixels.inverse, spots);
    } else {
        return No_Inverse{};
    }
}

// What an indexed row keeps of its source: every pixel but the magic index, or every pixel
// where none can be transparent.
struct Index8_Opacity {
    explicit Index8_Opacity(const Index8_Pixels& pixels) noexcept
        : magic(_mm512_set1_epi8(static_cast<char>(pixels.magic & 0xFF))),
          any(pixels.can_be_transparent) {}

    std::uint64_t opaque(std::uint64_t lanes, Vec pixels) const noexcept {
        return any ? _mm512_mask_cmpneq_epi8_mask(lanes, pixels, magic) : lanes;
    }

    Vec magic;
    bool any;
};

// pixels: the vector's pixels, also readable at in where the inverse reads them there. Streamed,
// a vector whose every lane is stored is streamed (true); any other goes through the cache.
template <bool Streamed = false, class Inverse>
inline bool store_index8_vector(Vec pixels,
                                const std::uint8_t* in,
                                std::uint8_t* out,
                                const Index8_Opacity& opacity,
                                const Inverse& inverse,
                                std::uint64_t hatch,
                                std::uint64_t store_lanes) noexcept {
    const std::uint64_t keep = opacity.opaque(store_lanes, pixels);
    const Vec stored = inverse.hatched(pixels, hatch, in);
    if constexpr (Streamed) {
        if (keep == all_lanes) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out), stored);
            return true;
        }
    }
    _mm512_mask_storeu_epi8(out, keep, stored);
    return false;
}

template <class Hatch_Row, class Mask_Row, bool Vbmi = false, Stores Way = Stores::cached>
void store_row(std::int64_t n,
               const Source_Row<Index8_Pixels, Hatch_Row>& source,
               const Mask_Row& mask,
               std::uint8_t* out) noexcept {
    if constexpr (Way == Stores::streaming) {
        store_streaming(n, source, mask, out,
                        &store_row<Hatch_Row, Mask_Row, Vbmi, Stores::fetched>,
                        &store_row<Hatch_Row, Mask_Row, Vbmi, Stores::streamed>);
        return;
    }
    using Inverse = Inverse_For<Hatch_Row, Vbmi>;
    const std::uint8_t* const in = source.source;
    const Index8_Opacity opacity(source.pixels);
    const Inverse inverse = make_inverse<Inverse>(source);
    const std::uint64_t hatch = twice(hatch_lanes(source.hatch, 0));
    [[maybe_unused]] const auto words = mask_words(mask);
    [[maybe_unused]] const std::ptrdiff_t ahead = fetch_distance(source);
    std::int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t suppressed = 0;
        if constexpr (masked<Mask_Row>) {
            suppressed = suppressed_lanes(words, i);
            if (suppressed == all_lanes)
                continue;
        }
        if constexpr (Way == Stores::fetched)
            fetch_for_writing(out + i, ahead);
        [[maybe_unused]] const bool whole = store_index8_vector<Way == Stores::streamed>(
                _mm512_loadu_si512(in + i), in + i, out + i, opacity, inverse, hatch, ~suppressed);
        if constexpr (Way == Stores::streamed) {
            // As a 32-bit row: streamed while every vector is whole, the rest of the row fetched
            // from the first that is not.
            if (whole)
                continue;
            i += 64;
            const auto rest = moved(source, i);
            store_row<Hatch_Row, Mask_Row, Vbmi, Stores::fetched>(n - i, rest, moved(mask, i),
                                                                  out + i);
            return;
        }
    }
    if (i == n)
        return;
    const std::uint64_t within = first_lanes(n - i);
    const std::uint64_t lanes = within & ~last_suppressed_lanes(words, i, n - i);
    const Vec pixels = _mm512_maskz_loadu_epi8(within, in + i);
    if constexpr (Inverse::reads_memory) {
        // Its lookups read a copy of the rest, so that none lies past the row.
        alignas(64) std::uint8_t rest[64];
        _mm512_store_si512(rest, pixels);
        store_index8_vector(pixels, rest, out + i, opacity, inverse, hatch, lanes);
    } else {
        store_index8_vector(pixels, in + i, out + i, opacity, inverse, hatch, lanes);
    }
}

// ---- Opacity bits for forwarding: a compare's mask register is the word itself.

inline std::uint64_t
opaque_lanes(const Index8_Opacity& opacity, const std::uint8_t* in, std::uint64_t within) noexcept {
    return opacity.opaque(within, _mm512_maskz_loadu_epi8(within, in));
}

void opaque_bits_index8(std::int64_t n,
                        const Source_Row<Index8_Pixels, Plain_Paint::Row>& source,
                        std::uint64_t* bits) noexcept {
    const Index8_Opacity opacity(source.pixels);
    for (std::int64_t i = 0; i < n; i += 64)
        bits[i >> 6] = opaque_lanes(opacity, source.source + i, first_lanes(n - i));
}

void opaque_bits_rgb32(std::int64_t n,
                       const Source_Row<Rgb32_Pixels, Plain_Paint::Row>& source,
                       std::uint64_t* bits) noexcept {
    const Vec alpha = _mm512_set1_epi32(static_cast<std::int32_t>(rgb32_alpha_bits));
    for (std::int64_t i = 0; i < n; i += 64) {
        const std::uint64_t within = first_lanes(n - i);
        std::uint64_t word = 0;
        for (std::int64_t q = 0; q < 4 && i + 16 * q < n; ++q) {
            const auto lanes = static_cast<__mmask16>(within >> (16 * q));
            const Vec pixels = _mm512_maskz_loadu_epi32(lanes, source.source + i + 16 * q);
            word |= std::uint64_t{_mm512_mask_test_epi32_mask(lanes, pixels, alpha)} << (16 * q);
        }
        bits[i >> 6] = word;
    }
}

// ---- Hatched runs copied for forwarding: every pixel opaque, hatch lanes inverted.

void copy_hatched_rgb32(const Source_Row<Rgb32_Pixels, Hatch_Paint::Row>& source,
                        std::int64_t first,
                        std::int64_t stop,
                        VX_RGB32* chunk) noexcept {
    const VX_RGB32* const in = source.source + first;
    const std::int64_t count = stop - first;
    const std::uint32_t pattern = hatch_lanes(source.hatch, first);
    const Vec inverting = _mm512_set1_epi32(static_cast<std::int32_t>(rgb32_inverting));
    for (std::int64_t j = 0; j < count; j += 16) {
        const auto within = static_cast<__mmask16>(first_lanes(count - j));
        const auto hatch = static_cast<__mmask16>(pattern >> (j & 16));
        const Vec pixels = _mm512_maskz_loadu_epi32(within, in + j);
        _mm512_mask_storeu_epi32(chunk + j, within,
                                 _mm512_mask_xor_epi32(pixels, hatch, pixels, inverting));
    }
}

template <bool Vbmi>
void copy_hatched_index8(const Source_Row<Index8_Pixels, Hatch_Paint::Row>& source,
                         std::int64_t first,
                         std::int64_t stop,
                         std::uint8_t* chunk) noexcept {
    using Inverse = Inverse_For<Hatch_Paint::Row, Vbmi>;
    // The run as a row of its own, starting at pixel first.
    const Source_Row<Index8_Pixels, Hatch_Paint::Row> run{
            source.pixels,
            source.source + first,
            {source.hatch.mask, source.hatch.origin + static_cast<std::uint32_t>(first)}};
    const Inverse inverse = make_inverse<Inverse>(run);
    const std::uint64_t hatch = twice(hatch_lanes(run.hatch, 0));
    const std::uint8_t* const in = run.source;
    const std::int64_t count = stop - first;
    std::int64_t j = 0;
    for (; j + 64 <= count; j += 64) {
        const Vec pixels = _mm512_loadu_si512(in + j);
        _mm512_storeu_si512(chunk + j, inverse.hatched(pixels, hatch, in + j));
    }
    if (j == count)
        return;
    const std::uint64_t within = first_lanes(count - j);
    const Vec pixels = _mm512_maskz_loadu_epi8(within, in + j);
    if constexpr (Inverse::reads_memory) {
        alignas(64) std::uint8_t rest[64];
        _mm512_store_si512(rest, pixels);
        _mm512_mask_storeu_epi8(chunk + j, within, inverse.hatched(pixels, hatch, rest));
    } else {
        _mm512_mask_storeu_epi8(chunk + j, within, inverse.hatched(pixels, hatch, in + j));
    }
}

template <bool Vbmi, Stores Way>
constexpr Format_Row_Loops<Index8_Pixels> index8_stores = {
        &store_row<Plain_Paint::Row, No_Mask::Row, false, Way>,
        &store_row<Hatch_Paint::Row, No_Mask::Row, Vbmi, Way>,
        &store_row<Plain_Paint::Row, Clip_Mask::Row, false, Way>,
        &store_row<Hatch_Paint::Row, Clip_Mask::Row, Vbmi, Way>,
        &opaque_bits_index8,
        &copy_hatched_index8<Vbmi>,
        nullptr,
        &fence_streamed_stores,
};

template <bool Vbmi>
constexpr Format_Row_Loops<Index8_Pixels> index8_loops = {
        &store_row<Plain_Paint::Row, No_Mask::Row>,
        &store_row<Hatch_Paint::Row, No_Mask::Row, Vbmi>,
        &store_row<Plain_Paint::Row, Clip_Mask::Row>,
        &store_row<Hatch_Paint::Row, Clip_Mask::Row, Vbmi>,
        &opaque_bits_index8,
        &copy_hatched_index8<Vbmi>,
        &index8_stores<Vbmi, Stores::streaming>,
};

constexpr Format_Row_Loops<Rgb32_Pixels> rgb32_streaming_loops = {
        &store_row<Plain_Paint::Row, No_Mask::Row, Stores::streaming>,
        &store_row<Hatch_Paint::Row, No_Mask::Row, Stores::streaming>,
        &store_row<Plain_Paint::Row, Clip_Mask::Row, Stores::streaming>,
        &store_row<Hatch_Paint::Row, Clip_Mask::Row, Stores::streaming>,
        &opaque_bits_rgb32,
        &copy_hatched_rgb32,
        nullptr,
        &fence_streamed_stores,
};

constexpr Format_Row_Loops<Rgb32_Pixels> rgb32_loops = {
        &store_row<Plain_Paint::Row, No_Mask::Row>,
        &store_row<Hatch_Paint::Row, No_Mask::Row>,
        &store_row<Plain_Paint::Row, Clip_Mask::Row>,
        &store_row<Hatch_Paint::Row, Clip_Mask::Row>,
        &opaque_bits_rgb32,
        &copy_hatched_rgb32,
        &rgb32_streaming_loops,
};

} // namespace avx512

constinit const Row_Loops avx512_row_loops = {"avx512", avx512::rgb32_loops,
                                              avx512::index8_loops<true>};
constinit const Row_Loops avx512_without_vbmi_row_loops = {
        "avx512_without_vbmi", avx512::rgb32_loops, avx512::index8_loops<false>};

#endif
