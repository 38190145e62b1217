#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "host/contract/vx_types.h"

#include "masks/mask_view.h"
#include "masks/triangle_fill.h"

// What the triangle-by-triangle fill and the row-by-row region fill share, so that both walk
// every edge with the same fixed-point steps and store bits the same way.
namespace triangle_walk {

struct Corner {
    std::int32_t x;
    std::int32_t y;
};

// The 16.16 walk, exact for masks of up to 32767 columns, so every corner (the right edge at
// column width included) below 32768.
struct Narrow_Walk {
    using Edge = Edge_Stepper;
    // Edge positions are never negative inside a mask, so the unsigned order is the plain one.
    static bool before(const Edge& a, const Edge& b) noexcept {
        return static_cast<std::uint32_t>(a.x) < static_cast<std::uint32_t>(b.x);
    }
};

// The same walk in 64 bits for wider masks, where x0 * 65536 would overflow 32 bits and a
// column would not fit in 16. Every value equals the narrow walk's wherever that one fits:
// the step is the same truncated quotient, and the column is the same floor.
struct Wide_Walk {
    struct Edge {
        std::int64_t x;
        std::int64_t step;
        void start(std::int32_t x0, std::int32_t x1, std::int32_t dy) noexcept {
            x = static_cast<std::int64_t>(x0) * 65536 + 0x8000;
            step = (static_cast<std::int64_t>(x1) - x0) * 65536 / dy;
        }
        std::int32_t column() const noexcept { return static_cast<std::int32_t>(x >> 16); }
    };
    static bool before(const Edge& a, const Edge& b) noexcept { return a.x < b.x; }
};

// Whether a mask can be filled at all, and with which walk. Only the 1-bit format promises
// rows of at least width bits. Corners lie at or left of the width, so below 32768 columns
// every one is below 32768 and the 16.16 walk holds; its row step, row_bytes * 8 bits, must fit
// 32 bits too.
enum class Walk_Kind { none, narrow, wide };

inline Walk_Kind walk_for(const VX_Image_Data& image) noexcept {
    if (image.format != VX_Image_Format_Mask_1bit || image.rows == nullptr ||
        static_cast<std::int64_t>(image.row_bytes) * 8 < image.width)
        return Walk_Kind::none;
    return image.width < 32768 && image.row_bytes < (1 << 27) ? Walk_Kind::narrow : Walk_Kind::wide;
}

inline constexpr Pixel_Span no_columns{std::numeric_limits<std::int32_t>::max(),
                                       std::numeric_limits<std::int32_t>::min()};

// Rounds a corner to the nearest integers, ties to even. False when it lies outside the mask's
// area, 0 .. width and 0 .. height on pixel edges (NaN included): the fill would then write
// outside the mask, so its triangles are skipped. A corner on the right or bottom edge is
// inside: the fill leaves out every triangle's right column and bottom row, so it writes no
// column beyond width - 1 and no row beyond height - 1, and a region reaching the mask's edge
// covers its last column and row. Testing the rounded floats first keeps the conversion to
// int32 defined; they are compared as doubles, which hold every size exactly, where a float of
// a size past 2^24 could round beyond it.
inline bool take_corner(const VX_Point& point,
                        std::int32_t width,
                        std::int32_t height,
                        Corner& corner) noexcept {
    const float x = std::nearbyint(point.x);
    const float y = std::nearbyint(point.y);
    if (!(x >= 0.0f && double{x} <= width && y >= 0.0f && double{y} <= height))
        return false;
    corner = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return true;
}

// The three corners ordered by y into top, mid and bottom. Stable: corners on one row keep
// the order given, so a corner order the host happens to deliver never changes which edge is
// which.
inline void order_by_row(Corner& a, Corner& b, Corner& c) noexcept {
    if (b.y < a.y)
        std::swap(a, b);
    if (c.y < b.y) {
        std::swap(b, c);
        if (b.y < a.y)
            std::swap(a, b);
    }
}

template <std::size_t N>
void store_word(std::uint8_t* at, std::uint64_t pattern) noexcept {
    std::memcpy(at, &pattern, N);
}

// n >= 1 whole bytes of value, stored inline: short runs, the usual ones in a clip region's
// triangles, as two overlapping stores of the widest word that fits; long ones word by word,
// the last word overlapping the one before, rather than through a call to memset per span.
inline void store_bytes(std::uint8_t* at, std::int32_t n, std::uint8_t value) noexcept {
    const std::uint64_t pattern = 0x0101010101010101u * value;
    if (n > 16) {
        const std::uint64_t wide[2] = {pattern, pattern};
        std::uint8_t* const end = at + n;
        for (; end - at > 16; at += 16)
            std::memcpy(at, wide, 16);
        std::memcpy(end - 16, wide, 16);
    } else if (n >= 8) {
        store_word<8>(at, pattern);
        store_word<8>(at + n - 8, pattern);
    } else if (n >= 4) {
        store_word<4>(at, pattern);
        store_word<4>(at + n - 4, pattern);
    } else if (n >= 2) {
        store_word<2>(at, pattern);
        store_word<2>(at + n - 2, pattern);
    } else {
        *at = value;
    }
}

// The body of fill_bit_run, inlined into every span of a fill: a run is at most two merged
// partial bytes around whole-byte stores.
[[gnu::always_inline]] inline void
store_bit_run(std::uint8_t* at, std::int32_t b, std::int32_t count, std::uint8_t value) noexcept {
    const auto merge = [value](std::uint8_t* byte, std::uint32_t mask) {
        *byte = static_cast<std::uint8_t>((*byte & ~mask) | (value & mask));
    };
    if (count < 8 - b) {
        if (count <= 0)
            return;
        merge(at, (0xFFu >> b) & ~(0xFFu >> (b + count)));
        return;
    }
    merge(at++, 0xFFu >> b);
    std::int32_t r = count - (8 - b);
    if (r >= 8) {
        const std::int32_t whole = r >> 3;
        r &= 7;
        store_bytes(at, whole, value);
        at += whole;
    }
    if (r > 0)
        merge(at, (0xFFu << (8 - r)) & 0xFFu);
}

// Bits b up to end (0 <= end < 64; none when end <= b) of the eight bytes from at, in one load
// and one store, when those lie inside the row. Read in big-endian order bit index i is bit 63 - i
// of the word, so the span is one contiguous mask there; turned to memory order it merges into the
// word as loaded, and the bits around the span are stored back as they were.
[[gnu::always_inline]] inline void store_short_run(std::uint8_t* at,
                                                   std::int32_t b,
                                                   std::int32_t end,
                                                   std::uint64_t pattern) noexcept {
    std::uint64_t bits = (~std::uint64_t{0} >> b) & ~(~std::uint64_t{0} >> end);
    if constexpr (std::endian::native == std::endian::little)
        bits = __builtin_bswap64(bits);
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word ^= (word ^ pattern) & bits;
    std::memcpy(at, &word, sizeof word);
}

// Columns cl up to but not including cr of a row of row_bytes bytes take value (pattern is
// value in every byte); the other bits keep theirs. The thin triangles of a triangulated region
// give mostly short spans: those within one word, away from the row's end, need no
// partial-byte cases and no branch on width.
[[gnu::always_inline]] inline void store_span(std::uint8_t* row,
                                              std::int32_t row_bytes,
                                              std::int32_t cl,
                                              std::int32_t cr,
                                              std::uint8_t value,
                                              std::uint64_t pattern) noexcept {
    const std::int32_t byte = cl >> 3;
    const std::int32_t b = cl & 7;
    const std::int32_t end = cr - (cl & ~7);
    if (static_cast<std::uint32_t>(end) < 64 && byte <= row_bytes - 8)
        store_short_run(row + byte, b, end, pattern);
    else
        store_bit_run(row + byte, b, cr - cl, value);
}

} // namespace triangle_walk
