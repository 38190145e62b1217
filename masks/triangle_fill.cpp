#include "masks/triangle_fill.h"

#include <cstdint>

#include "masks/triangle_edges.h"

using namespace triangle_edges;

void fill_bit_run(Bit_Pointer start, std::int32_t count, std::uint8_t value) noexcept {
    store_bit_run(start.byte, start.bit, count, value);
}

void Edge_Stepper::start(std::int32_t x0, std::int32_t x1, std::int32_t dy) noexcept {
    // Both products fit in 32 bits only because columns stay below 32768; the fill takes a
    // wider edges for masks that are wider than that.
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
