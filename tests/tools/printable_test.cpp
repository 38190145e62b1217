// Names and messages reach the terminal only through printable(): anything a terminal could
// take for a command, or that is not text, comes out as \xNN.
#include <gtest/gtest.h>
#include <string>

#include "tools/host/printable.h"

namespace {

TEST(Printable, escapes_every_byte_that_is_not_a_printable_character) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
            {"plain name.png", "plain name.png"},
            {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x96\xbc", // é, two CJK, an emoji
             "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x96\xbc"},
            {"\x01tab\tnew\nline\x1b[2J\x7f", "\\x01tab\\x09new\\x0aline\\x1b[2J\\x7f"},
            // C1 controls as raw bytes (CSI 0x9b) and as UTF-8 (U+0085, U+009B); U+00A0 is kept.
            {"a\x9b"
             "b",
             "a\\x9bb"},
            {"\xc2\x85\xc2\x9b\xc2\xa0", "\\xc2\\x85\\xc2\\x9b\xc2\xa0"},
            // Invalid UTF-8: each byte that starts no character is escaped alone, and the
            // character after it kept.
            {"\xc0\xafx", "\\xc0\\xafx"},                 // overlong '/'
            {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},          // overlong, three bytes
            {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
            {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
            {"\xe6\x97"
             "a",
             "\\xe6\\x97a"},                  // cut short by another character
            {"end\xe6\x97", "end\\xe6\\x97"}, // cut short by the end
            {"\xff\xfe\xc3\xa9", "\\xff\\xfe\xc3\xa9"},
            // A backslash is doubled: a name holding the text \x41 differs from an escape.
            {"a\\x41\\", "a\\\\x41\\\\"},
            {"\\\x1b", "\\\\\\x1b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printable(c.in), c.out) << c.out;
}

} // namespace
