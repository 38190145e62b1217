#pragma once

#include <string_view>

// A long option as typed, or any unambiguous beginning of one (--vers for --version), as
// getopt_long takes them: the option's full name. An exact name always stands for itself, so
// --color is never taken for --color-buffer; a name no option begins with comes back as it
// was, for the caller to call unknown. Throws Input_Error, naming the candidates, for a
// beginning that more than one option shares.
std::string_view full_long_option(std::string_view typed);
