#pragma once

#include <cstdint>

// One bit of a 1-bit mask: a byte and a bit index 0..7, where index 0 is the byte's most
// significant bit (mask 0x80 >> bit). It stands for bit number byte * 8 + bit in one numbering
// that runs most-significant-bit first through consecutive bytes.
struct Bit_Pointer {
    std::uint8_t* byte;
    std::int32_t bit;

    // The bit n bits further on; a negative n moves back. Exact for either sign.
    Bit_Pointer advanced(std::int32_t n) const noexcept {
        std::uint8_t* at = byte;
        if (n < 0) {
            const std::int32_t back = (7 - n) >> 3;
            at -= back;
            n += 8 * back;
        }
        const std::int32_t t = bit + n;
        return {at + (t >> 3), t & 7};
    }
};
