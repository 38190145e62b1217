#include "masks/triangle_fill.h"

#include <cstdint>

#include "masks/triangle_fill_walk.h"

using namespace triangle_walk;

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

// The spans of one fill: the row size and the value with its byte pattern.
struct Span_Writer {
    std::int32_t row_bytes;
    std::uint8_t value;
    std::uint64_t pattern;

    [[gnu::always_inline]] void
    operator()(std::uint8_t* row, std::int32_t cl, std::int32_t cr) const noexcept {
        store_span(row, row_bytes, cl, cr, value, pattern);
    }
};

// One triangle with its corners ordered by y. The long edge L runs top to bottom; the upper
// part pairs it with top-mid, the lower part with mid-bottom. At row top.y both edges of the
// upper part share one column, so filling starts a row later; the bottom row is never filled.
// Each part walks copies of its two edges, left and right, so that the loop holds them in
// registers; the long edge goes on from where the upper part left it.
template <class Walk>
void fill_triangle(std::uint8_t* const* rows,
                   const Span_Writer& span,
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
            if (--hu == 0)
                break;
            row -= row_bytes;
            span(row, left.column(), right.column());
        }
        long_edge = upper_left ? right : left;
    }

    // The row pointer moves on to the middle corner's row only when the lower part fills it:
    // a triangle whose lower corners lie on the mask's bottom edge never points past the mask.
    std::int32_t hl = bottom.y - mid.y;
    if (hl > 0) {
        if (mid.y > top.y)
            row -= row_bytes;
        Edge lower;
        lower.start(mid.x, bottom.x, hl);
        const bool lower_left = Walk::before(lower, long_edge);
        Edge left = lower_left ? lower : long_edge;
        Edge right = lower_left ? long_edge : lower;
        for (;;) {
            span(row, left.column(), right.column());
            if (--hl == 0)
                break;
            left.x += left.step;
            right.x += right.step;
            row -= row_bytes;
        }
    }
}

template <class Walk>
void fill_strip(const VX_Image_Data& image,
                const Span_Writer& span,
                std::int32_t n,
                const VX_Point* points) noexcept {
    Corner slot[3] = {};
    bool inside[3];
    for (std::int32_t i = 0; i < 3; ++i)
        inside[i] = take_corner(points[i], image.width, image.height, slot[i]);
    std::int32_t oldest = 0;
    for (std::int32_t taken = 3;; ++taken) {
        if (inside[0] && inside[1] && inside[2]) {
            Corner top = slot[0], mid = slot[1], bottom = slot[2];
            order_by_row(top, mid, bottom);
            fill_triangle<Walk>(image.rows, span, top, mid, bottom);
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
                         const VX_Point* points) noexcept {
    if (!mask || n < 3 || points == nullptr)
        return;
    const VX_Image_Data& image = *mask;
    const Walk_Kind walk = walk_for(image);
    const Span_Writer span{image.row_bytes, value, 0x0101010101010101u * value};
    if (walk == Walk_Kind::narrow)
        fill_strip<Narrow_Walk>(image, span, n, points);
    else if (walk == Walk_Kind::wide)
        fill_strip<Wide_Walk>(image, span, n, points);
}

void triangle_to_mask(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    const auto* target = static_cast<const Mask_Fill_Target*>(user);
    if (target == nullptr || target->mask == nullptr || a == nullptr || b == nullptr ||
        c == nullptr)
        return;
    const VX_Point corners[3] = {*a, *b, *c};
    fill_triangle_strip(*target->mask, target->value, 3, corners);
}
