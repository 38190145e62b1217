#pragma once

#include <string>
#include <string_view>

// Text from outside (file names, flags, libpng's messages) made fit for a one-line message:
// control characters and DEL become \xNN, so that no name can break the line or send the
// terminal a command. Other bytes, UTF-8 included, are kept.
std::string printable(std::string_view text);
