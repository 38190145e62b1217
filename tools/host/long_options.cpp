/*
 * Resolves shortened long options by one scan of a fixed table. An exact match returns at once,
 * prefix matches are counted, and the count decides between the full name, an error and the text
 * as typed.
 */
#include "long_options.h"

#include <string>

#include "failure.h"

namespace {

// Every long option of the host: one taken by the parser but missing here still works when
// typed in full, only not shortened.
constexpr std::string_view long_options[] = {
        "--any-name",
        "--at",
        "--background",
        "--clip",
        "--clip-budget",
        "--clip-file",
        "--color",
        "--color-buffer",
        "--compression",
        "--draw-mode",
        "--hatch",
        "--help",
        "--intercept-textures",
        "--magic-color",
        "--max-pixels",
        "--module",
        "--output",
        "--quiet",
        "--size",
        "--stats",
        "--threads",
        "--triangles",
        "--use-mask",
        "--version",
};

} // namespace

std::string_view full_long_option(std::string_view typed) {
    std::string_view found;
    std::string candidates;
    int matches = 0;
    for (const std::string_view option : long_options) {
        // Tested inside the scan so that --clip wins although --clip-budget begins with it too.
        if (option == typed)
            return option;
        // The length test keeps a bare -- from matching the entire table.
        if (typed.size() > 2 && option.starts_with(typed)) {
            candidates += (matches++ == 0 ? "" : ", ") + std::string(option);
            found = option;
        }
    }
    if (matches > 1)
        throw Input_Error("option " + std::string(typed) + " is ambiguous: " + candidates);
    // Without a match the result views the caller's characters, so those must outlive it.
    return matches == 1 ? found : typed;
}
