#include "masks/triangle_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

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

// The body of fill_bit_run, inlined into every span of the fill: a run is at most two merged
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

} // namespace

void fill_bit_run(Bit_Pointer start, std::int32_t count, std::uint8_t value) noexcept {
    store_bit_run(start.byte, start.bit, count, value);
}

void Edge_Stepper::start(std::int32_t x0, std::int32_t x1, std::int32_t dy) noexcept {
    // Both products fit in 32 bits only because columns stay below 32768; the fill takes a
    // wider walk for masks that are wider than that.
    const std::int32_t dx = x1 - x0;
    x = x0 * 65536 + 0x8000;
    switch (dy) {
    case 1:
        step = dx << 16;
        break;
    case 2:
        step = dx << 15;
        break;
    case 4:
        step = dx << 14;
        break;
    case 8:
        step = dx << 13;
        break;
    default:
        step = dx * 65536 / dy;
        break;
    }
}

namespace {

struct Corner {
    std::int32_t x;
    std::int32_t y;
};

// The 16.16 walk, exact for masks of up to 32768 columns, so every corner below 32768.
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

constexpr Pixel_Span no_columns{std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min()};

// A triangle's rows join the extents before its spans are noted: each row joining at either
// end has its slot set to no columns once, so nothing needs clearing before a fill. The rows
// joining at one end lie back to back (the walk steps between them the same way), so they are
// prepared with one store of the block from the last one's start.
void cover_rows(Fill_Extents& extents,
                std::uint8_t* const* mask_rows,
                std::int32_t row_bytes,
                std::int32_t top,
                std::int32_t bottom) noexcept {
    Pixel_Span& rows = extents.rows;
    if (rows.first >= rows.stop) {
        rows = {top, top};
    }
    const auto join = [&](std::int32_t first, std::int32_t stop) {
        if (first >= stop)
            return;
        std::fill(extents.columns + first, extents.columns + stop, no_columns);
        if (extents.prepares_rows)
            std::memset(mask_rows[stop - 1], extents.background,
                        static_cast<std::size_t>(stop - first) *
                                static_cast<std::size_t>(row_bytes));
    };
    if (top < rows.first) {
        join(top, rows.first);
        rows.first = top;
    }
    if (bottom > rows.stop) {
        join(rows.stop, bottom);
        rows.stop = bottom;
    }
}

// Rows at either end that got no span (a triangle's top row, say) leave the extents, so that
// they hold exactly the rows written.
void trim_rows(Fill_Extents& extents) noexcept {
    Pixel_Span& rows = extents.rows;
    while (rows.first < rows.stop &&
           extents.columns[rows.first].first >= extents.columns[rows.first].stop)
        ++rows.first;
    while (rows.first < rows.stop &&
           extents.columns[rows.stop - 1].first >= extents.columns[rows.stop - 1].stop)
        --rows.stop;
    if (rows.first >= rows.stop)
        rows = {0, 0};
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

// The spans of one fill: the row at hand, the value's byte pattern and where spans are noted.
template <bool Notes_Extents>
struct Span_Writer {
    std::int32_t row_bytes;
    std::uint8_t value;
    std::uint64_t pattern;
    Fill_Extents* extents;
    // extents->columns, held apart: the mask's byte stores could alias the pointer itself.
    Pixel_Span* columns;

    // Columns cl up to but not including cr of the row starting at row (y in the mask).
    [[gnu::always_inline]] void
    operator()(std::uint8_t* row, std::int32_t y, std::int32_t cl, std::int32_t cr) const noexcept {
        const std::int32_t byte = cl >> 3;
        const std::int32_t b = cl & 7;
        const std::int32_t end = cr - (cl & ~7);
        // The thin triangles of a triangulated region give mostly short spans: those within
        // one word, away from the row's end, need no partial-byte cases and no branch on width.
        if (static_cast<std::uint32_t>(end) < 64 && byte <= row_bytes - 8)
            store_short_run(row + byte, b, end, pattern);
        else
            store_bit_run(row + byte, b, cr - cl, value);
        if constexpr (Notes_Extents) {
            // A span of no width widens nothing; chosen without a branch, since spans of a
            // triangle's sharp end come and go row by row.
            const bool wide = cr > cl;
            Pixel_Span& slot = columns[y];
            slot.first = std::min(slot.first, wide ? cl : no_columns.first);
            slot.stop = std::max(slot.stop, wide ? cr : no_columns.stop);
        }
    }
};

// One triangle with its corners ordered by y. The long edge L runs top to bottom; the upper
// part pairs it with top-mid, the lower part with mid-bottom. At row top.y both edges of the
// upper part share one column, so filling starts a row later; the bottom row is never filled.
// Each part walks copies of its two edges, left and right, so that the loop holds them in
// registers; the long edge goes on from where the upper part left it.
template <class Walk, bool Notes_Extents>
void fill_triangle(std::uint8_t* const* rows,
                   const Span_Writer<Notes_Extents>& span,
                   Corner top,
                   Corner mid,
                   Corner bottom) noexcept {
    using Edge = typename Walk::Edge;
    const std::int32_t height = bottom.y - top.y;
    if (height <= 0)
        return;
    const std::int32_t row_bytes = span.row_bytes;
    // A row start has bit index 0, so moving down a row is moving back row_bytes bytes.
    std::uint8_t* row = rows[top.y];
    std::int32_t y = top.y;
    if constexpr (Notes_Extents)
        cover_rows(*span.extents, rows, row_bytes, top.y, bottom.y);
    Edge long_edge;
    long_edge.start(top.x, bottom.x, height);

    std::int32_t hu = mid.y - top.y;
    if (hu > 0) {
        Edge upper;
        upper.start(top.x, mid.x, hu);
        const bool upper_left = upper.step <= long_edge.step;
        Edge left = upper_left ? upper : long_edge;
        Edge right = upper_left ? long_edge : upper;
        for (;;) {
            left.x += left.step;
            right.x += right.step;
            row -= row_bytes;
            ++y;
            if (--hu == 0)
                break;
            span(row, y, left.column(), right.column());
        }
        long_edge = upper_left ? right : left;
    }

    std::int32_t hl = bottom.y - mid.y;
    if (hl > 0) {
        Edge lower;
        lower.start(mid.x, bottom.x, hl);
        const bool lower_left = Walk::before(lower, long_edge);
        Edge left = lower_left ? lower : long_edge;
        Edge right = lower_left ? long_edge : lower;
        for (;;) {
            span(row, y, left.column(), right.column());
            if (--hl == 0)
                break;
            left.x += left.step;
            right.x += right.step;
            row -= row_bytes;
            ++y;
        }
    }
}

// Rounds a corner to the nearest integers, ties to even. False when it is not a pixel of the
// mask (NaN included): the fill would then write outside the mask, so its triangles are
// skipped. Testing the rounded floats first keeps the conversion to int32 defined.
bool take_corner(const VX_Point& point,
                 std::int32_t width,
                 std::int32_t height,
                 Corner& corner) noexcept {
    const float x = std::nearbyint(point.x);
    const float y = std::nearbyint(point.y);
    if (!(x >= 0.0f && x < static_cast<float>(width) && y >= 0.0f &&
          y < static_cast<float>(height)))
        return false;
    corner = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return true;
}

template <class Walk, bool Notes_Extents>
void fill_strip(const VX_Image_Data& image,
                const Span_Writer<Notes_Extents>& span,
                std::int32_t n,
                const VX_Point* points) noexcept {
    Corner slot[3] = {};
    bool inside[3];
    for (std::int32_t i = 0; i < 3; ++i)
        inside[i] = take_corner(points[i], image.width, image.height, slot[i]);
    std::int32_t oldest = 0;
    for (std::int32_t taken = 3;; ++taken) {
        if (inside[0] && inside[1] && inside[2]) {
            // Stable: corners on one row keep the slot order, so a corner order the host
            // happens to deliver never changes which edge is which.
            std::int32_t order[3] = {0, 1, 2};
            if (slot[order[1]].y < slot[order[0]].y)
                std::swap(order[0], order[1]);
            if (slot[order[2]].y < slot[order[1]].y) {
                std::swap(order[1], order[2]);
                if (slot[order[1]].y < slot[order[0]].y)
                    std::swap(order[0], order[1]);
            }
            fill_triangle<Walk>(image.rows, span, slot[order[0]], slot[order[1]], slot[order[2]]);
        }
        if (taken == n)
            return;
        inside[oldest] = take_corner(points[taken], image.width, image.height, slot[oldest]);
        oldest = oldest == 2 ? 0 : oldest + 1;
    }
}

} // namespace

void fill_triangle_strip(const VX_Shared_Image& mask,
                         std::uint8_t value,
                         std::int32_t n,
                         const VX_Point* points,
                         Fill_Extents* extents) noexcept {
    if (!mask || n < 3 || points == nullptr)
        return;
    const VX_Image_Data& image = *mask;
    // Only the 1-bit format promises the bottom-up rows the walk steps through.
    if (image.format != VX_Image_Format_Mask_1bit || image.rows == nullptr ||
        static_cast<std::int64_t>(image.row_bytes) * 8 < image.width)
        return;
    // Corners lie below the width, so up to 32768 columns every one is below 32768 and the
    // 16.16 walk holds; its row step, row_bytes * 8 bits, must fit 32 bits too.
    const bool narrow = image.width <= 32768 && image.row_bytes < (1 << 27);
    const std::uint64_t pattern = 0x0101010101010101u * value;
    if (extents != nullptr) {
        const Span_Writer<true> span{image.row_bytes, value, pattern, extents, extents->columns};
        if (narrow)
            fill_strip<Narrow_Walk>(image, span, n, points);
        else
            fill_strip<Wide_Walk>(image, span, n, points);
        trim_rows(*extents);
    } else {
        const Span_Writer<false> span{image.row_bytes, value, pattern, nullptr, nullptr};
        if (narrow)
            fill_strip<Narrow_Walk>(image, span, n, points);
        else
            fill_strip<Wide_Walk>(image, span, n, points);
    }
}

void triangle_to_mask(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    const auto* target = static_cast<const Mask_Fill_Target*>(user);
    if (target == nullptr || target->mask == nullptr || a == nullptr || b == nullptr ||
        c == nullptr)
        return;
    const VX_Point corners[3] = {*a, *b, *c};
    fill_triangle_strip(*target->mask, target->value, 3, corners, target->extents);
}

void fill_region(const VX_Contour_Set_Data& region,
                 const VX_Shared_Image& mask,
                 std::uint8_t value,
                 Fill_Extents* extents) {
    Mask_Fill_Target target{value, &mask, extents};
    region.triangulate(triangle_to_mask, &target);
}
