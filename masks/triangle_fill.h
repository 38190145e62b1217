#pragma once

#include <cstdint>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_types.h"

#include "masks/bit_pointer.h"
#include "masks/mask_view.h"

// Filling triangles into a 1-bit mask image of format VX_Image_Format_Mask_1bit: pixel (x, y)
// is bit x of rows[y], rows lie bottom-up (rows[y + 1] = rows[y] - row_bytes; the strip fill
// steps from row to row so, the region fill looks every row up in rows). Corners are
// rounded to the nearest integer, ties to even, in the floating-point mode the process runs
// in, which this module never changes; after that the work is integer only and allocates
// nothing. The per-triangle strip fill that the region fill is checked against, bit for bit,
// is not here: nothing in the module calls it, and it sits beside the tests that use it as
// their reference (tests/support/triangle_strip_fill.h).

// Sets count bits from start to the matching bits of value (a byte pattern aligned to whole
// bytes: bit index b takes value's bit 0x80 >> b). A count of 0 or less writes nothing.
void fill_bit_run(Bit_Pointer start, std::int32_t count, std::uint8_t value) noexcept;

// One triangle edge walked down the rows in 16.16 fixed point, one half already added to x.
// Columns below 32768 keep x0 * 65536 + 32768 and (x1 - x0) * 65536 inside 32 bits and a
// column inside the 16 bits it is read from; wider masks take 64-bit edges with the same
// results (see Edge_Width in masks/triangle_edges.h).
struct Edge_Stepper {
    std::int32_t x;
    std::int32_t step;

    // The edge from column x0 to column x1 over dy >= 1 rows; the step is truncated toward
    // zero, so an edge never passes its lower end.
    void start(std::int32_t x0, std::int32_t x1, std::int32_t dy) noexcept;
    std::int32_t column() const noexcept {
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) >> 16);
    }
};

// Where a region fill wrote: the rows of its spans and, in each such row, the columns from the
// first to the last bit written. columns has a slot for every row of the mask; a slot is
// written first when its row joins rows, so nothing needs clearing before a fill, and only the
// slots of rows hold anything. Spans of no width count nowhere. A fill given extents that
// already hold rows widens them. With prepares_rows, every row that joins is stored whole:
// background outside the spans, so that the caller need set only the rows left outside.
// With runs, a slot a row as well, written with the row's columns slot: columns of the row that
// the fill wrote value to, every one of them, without a gap. It is the widest such run where
// the row's spans came in one turn; a later turn widens it by the spans that overlap or touch
// it, or takes the widest of its own where that is wider, so a run is never more than was
// written, though after several turns it may be less than the widest.
struct Fill_Extents {
    Pixel_Span rows = {0, 0};
    Pixel_Span* columns = nullptr;
    bool prepares_rows = false;
    std::uint8_t background = 0;
    Pixel_Span* runs = nullptr;
};

// The triangles of one region, filled row by row: the triangles are held as they come, and each
// row they cross is then written once, from the union of all their spans on it, so a row is
// not reached again for every triangle that crosses it. The bits are those of filling each
// triangle on its own with the strip fill (the tests' reference), whatever the triangles'
// order; rows are found through the mask's rows table. Up to capacity triangles are held; a region
// of more is written in turns of that many, a later turn adding its spans to the rows an earlier
// one wrote. Nothing allocates. Triangles given to a mask the strip fill would leave alone fill
// nothing.
class Region_Fill {
public:
    static constexpr std::int32_t capacity = 128;

    Region_Fill(const VX_Shared_Image& mask, std::uint8_t value, Fill_Extents* extents) noexcept;
    Region_Fill(const Region_Fill&) = delete;
    Region_Fill& operator=(const Region_Fill&) = delete;

    // Holds the triangle a, b, c; the one after capacity held first writes those as a turn.
    void add(const VX_Point& a, const VX_Point& b, const VX_Point& c) noexcept;
    // Writes the triangles held, with the extents; what is added after starts a new turn. A
    // fill left unfinished (the host threw, say) writes nothing of what it holds.
    void finish() noexcept;

    // A triangle with its corners rounded and ordered by row, and at least one row high.
    struct Triangle {
        std::int32_t top_x, top_y, mid_x, mid_y, bottom_x, bottom_y;
    };

private:
    const VX_Image_Data* image_;
    std::uint8_t value_;
    bool wide_;
    Fill_Extents* extents_;
    std::int32_t count_ = 0;
    Triangle held_[capacity];
};

// Fills every triangle of the host's triangulation of region with value through a
// Region_Fill, widening extents when given. When the host throws, nothing more is written.
void fill_region(const VX_Contour_Set_Data& region,
                 const VX_Shared_Image& mask,
                 std::uint8_t value,
                 Fill_Extents* extents = nullptr);
