#pragma once

#include <cstdint>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_types.h"

// The host's own clip coverage, written apart from the plug-in's masks/ and sharing no code
// with it. The stand-in's framebuffer renderer clips forwarded runs with it, so the end-to-end
// tests, which compare a window drawn through the plug-in's masks with one drawn from forwarded
// runs, hold those masks to an independent implementation of the same rule.
namespace vx_standin {

// Fills the triangle a, b, c into a width x height grid of one byte a pixel (row y starts at
// y x width), setting the covered pixels to 1. The coverage is the host's own rule, the one
// its clip masks are built with: corners rounded to the nearest integer (ties to even), rows
// from the top corner's row up to but not including the bottom corner's, and in each row the
// columns from the left edge's column up to but not including the right edge's, edges walked
// in 16.16 fixed point from their upper ends. So two triangles that share an edge meet along it
// without gap or overlap, and the bottom row and right column of a region stay uncovered.
// Rows and columns outside the grid are not written; a corner that does not round into
// -32768..32768 (NaN included) leaves the triangle out, since the fixed-point walk cannot
// hold it.
VX_API void fill_coverage_triangle(std::uint8_t* cells,
                                   std::int32_t width,
                                   std::int32_t height,
                                   const VX_Point& a,
                                   const VX_Point& b,
                                   const VX_Point& c);

// Which pixels of a window a clip region lets through: the region restricted to the window
// rectangle (0, 0)-(width, height), the whole window, triangulated by the host and filled with
// fill_coverage_triangle. The last few regions asked for are kept, known by their ids (an id
// comes round again only after 2^32 - 1 others), so that the many runs of clipped images cost
// one lookup each.
class VX_API Clip_Coverage {
public:
    static constexpr std::size_t kept_regions = 4;

    // The coverage of region in a width x height window, one byte a pixel (non-zero: drawn),
    // row y at y x width; null when the window is empty or when the host cannot build the
    // coverage (out of memory, or its contour operation or triangulation throws), in which
    // case nothing is kept. Valid until the next call.
    const std::uint8_t*
    cells(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height);

    // Columns [first, stop) of one row, all covered.
    struct Span {
        std::int32_t first;
        std::int32_t stop;
    };
    // The same coverage as the covered stretches of each row, left to right and apart from
    // each other: those of row y are spans[row_starts[y]] up to spans[row_starts[y + 1]].
    struct Row_Spans {
        const Span* spans;
        const std::int32_t* row_starts;
    };

    // As cells, as spans; false where cells answers null. Valid until the next call.
    bool row_spans(const VX_Contour_Set_Data& region,
                   std::int32_t width,
                   std::int32_t height,
                   Row_Spans& out);

    // How often a coverage was built rather than found.
    std::int64_t builds() const noexcept { return builds_; }

private:
    struct Entry {
        std::int32_t region_id;
        std::int32_t width;
        std::int32_t height;
        VX_Array<std::uint8_t> cells;
        VX_Array<Span> spans;
        VX_Array<std::int32_t> row_starts;
    };

    const Entry* find(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height);

    // Most recently used first.
    VX_Array<Entry> entries_;
    std::int64_t builds_ = 0;
};

} // namespace vx_standin
