#pragma once

#include <string>
#include <string_view>

// Text from outside (file names, flags, libpng's messages) made fit for a one-line message on a
// terminal: every byte that is not printable becomes \xNN, so that no name can break the line
// or send the terminal a command. That is the C0 controls and DEL, the C1 controls (U+0080 to
// U+009F, which some terminals obey as they would ESC [ and the like) and every byte that is
// not part of well-formed UTF-8, such as a lone 0x9b. A backslash becomes \\, so that every
// escape reads one way back. Other characters, any script, are kept.
std::string printable(std::string_view text);
