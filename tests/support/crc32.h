#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320), fed piece by piece.
class Crc32 {
public:
    void add(const void* bytes, std::size_t count);
    // A 32-bit word as four bytes, least significant first, whatever the machine's order.
    void add_word(std::uint32_t word);
    std::uint32_t value() const { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};
