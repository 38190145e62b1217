#pragma once

#include <cstdint>

#include "host/contract/vx_types.h"

// An image covers columns start.x..end.x and device rows start.y down to end.y. Width and
// row count are signed and taken in 64 bits, so that no pair of int32 corners overflows them.
struct Image_Rect {
    VX_DCI_Point start;
    VX_DCI_Point end;

    std::int64_t width() const noexcept { return std::int64_t{end.x} - start.x + 1; }
    std::int64_t rows() const noexcept { return std::int64_t{start.y} - end.y + 1; }
};
