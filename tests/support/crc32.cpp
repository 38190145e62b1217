/*
 * Keeps a running CRC-32 a byte at a time through a table computed at compile time. The final
 * inversion is left to value(), so splitting the input between calls changes nothing and reading
 * the value does not end the feed.
 */
#include "tests/support/crc32.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

void Crc32::add(const void* bytes, std::size_t count) {
    const auto* byte = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        state_ = crc_table[(state_ ^ byte[i]) & 0xFFu] ^ (state_ >> 8);
}

// 0x01020304 is fed as 04, 03, 02, 01.
void Crc32::add_word(std::uint32_t bits) {
    const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    add(bytes, 4);
}
