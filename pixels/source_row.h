#pragma once

#include <cstddef>

#include "pixels/pixel_policies.h"

// One image row as the row loops see it: the source pixels, what they are, and the row's hatch.
// Data only: what each pixel becomes is in pixels/row_loops_rules.inc, which every row-loop unit
// compiles for itself.
template <class Pixels, class Hatch_Row>
struct Source_Row {
    using Pixel = typename Pixels::Pixel;

    const Pixels& pixels;
    const Pixel* source;
    Hatch_Row hatch;
    // Bytes from where this row is stored to where the next row of the image goes, pixel for
    // pixel: a hint for loops that fetch the buffer's lines a row ahead of their stores. 0 where
    // the caller does not say. It changes nothing that is stored.
    std::ptrdiff_t next_row_bytes = 0;
};
