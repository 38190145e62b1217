#pragma once

#include <string>
#include <string_view>

// The --help text and the manual page come from one description of the program, so that the
// two never disagree. --help is for users, in plain words and at most 79 columns wide; the
// manual page adds a section for host authors on how the program drives the plug-in.
std::string help_text();

// The manual page in roff (man(7) macros), dated and versioned as given.
std::string man_page(std::string_view date, std::string_view version);
