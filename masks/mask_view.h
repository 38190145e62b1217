#pragma once

#include <cstddef>
#include <cstdint>

#include "masks/bit_pointer.h"

// All that a writer reads of a built clip mask: a width x height 1-bit image in which a set bit
// suppresses its pixel. Mask rows lie bottom-up and back to back, so the row below device row y
// starts row_step bytes after it.
struct Mask_View {
    Bit_Pointer row_zero;
    std::ptrdiff_t row_step;
    std::int32_t width;
    std::int32_t height;

    // The first pixel of device row y (0 <= y < height; not checked).
    Bit_Pointer row_start(std::int32_t y) const noexcept {
        return {row_zero.byte - static_cast<std::ptrdiff_t>(y) * row_step, row_zero.bit};
    }
};
