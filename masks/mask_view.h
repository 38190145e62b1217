#pragma once

#include <cstddef>
#include <cstdint>

#include "masks/bit_pointer.h"

// Device pixels of columns left .. right - 1 and rows top .. bottom - 1; none when either range
// is empty.
struct Clip_Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;

    bool empty() const noexcept { return left >= right || top >= bottom; }
};

// Columns first .. stop - 1 of one row, or rows first .. stop - 1 of a mask; none when
// first >= stop.
struct Pixel_Span {
    std::int32_t first;
    std::int32_t stop;
};

// All that a writer reads of a built clip mask: a width x height 1-bit image in which a set bit
// suppresses its pixel. Mask rows lie bottom-up and back to back, so the row below device row y
// starts row_step bytes after it.
//
// Where the mask is open, where its clear bits lie and pixels get through: only in rows
// open_rows, every bit outside them is set, so a writer need not read those rows. A mask whose
// build found where its clear bits lie says so row by row too: within row y of open_rows they
// are in columns open_columns[y], and every bit of columns open_runs[y] is clear (a run the
// build found, often the row's widest). Without open_columns nothing is known within the rows,
// and there are no open_runs either. (The
// cache's view gives every row as open_rows when its build found nothing. "Visible" is the
// writers' word for the part of an image they read and walk; a mask is open, or suppresses.)
struct Mask_View {
    Bit_Pointer row_zero;
    std::ptrdiff_t row_step;
    std::int32_t width;
    std::int32_t height;
    Pixel_Span open_rows = {0, 0};
    const Pixel_Span* open_columns = nullptr;
    const Pixel_Span* open_runs = nullptr;

    // The first pixel of device row y (0 <= y < height; not checked).
    Bit_Pointer row_start(std::int32_t y) const noexcept {
        return {row_zero.byte - static_cast<std::ptrdiff_t>(y) * row_step, row_zero.bit};
    }

    // Whether the mask is known to suppress none of columns columns in rows rows: true only
    // when every one of those rows lies in open_rows and holds the columns in its open run.
    // Empty ranges answer false, as does a mask without open_runs.
    bool open_across(const Pixel_Span& columns, const Pixel_Span& rows) const noexcept {
        if (open_runs == nullptr || columns.first >= columns.stop || rows.first >= rows.stop ||
            rows.first < open_rows.first || rows.stop > open_rows.stop)
            return false;
        for (std::int32_t y = rows.first; y < rows.stop; ++y)
            if (open_runs[y].first > columns.first || open_runs[y].stop < columns.stop)
                return false;
        return true;
    }
};
