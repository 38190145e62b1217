#include "printable.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence that text starts with, its code point in
// code_point; 0 when it starts with none: a continuation byte, a lead byte of an overlong
// form, a surrogate or a code point past U+10FFFF, or a sequence cut short.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // The range the second byte must lie in: narrower than 80..BF where a wider one would
    // spell an overlong form, a surrogate or too large a code point.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code_point = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code_point = lead & 0x0fu;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code_point = lead & 0x07u;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3fu);
    }
    return length;
}

bool control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

} // namespace

std::string printable(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        // A control character is escaped byte by byte, and so is a byte that starts no
        // character: the next byte may still start one.
        const std::size_t taken = length == 0 ? 1 : length;
        if (length == 0 || control(code_point)) {
            for (std::size_t i = 0; i < taken; ++i) {
                const auto byte = static_cast<std::uint8_t>(text[i]);
                out += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
            }
        } else if (text[0] == '\\') {
            // Doubled, so that the four characters \x41 in a name never read as an escaped
            // byte.
            out += "\\\\";
        } else {
            out.append(text.substr(0, taken));
        }
        text.remove_prefix(taken);
    }
    return out;
}
