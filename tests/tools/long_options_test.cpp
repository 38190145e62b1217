#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "tools/host/failure.h"
#include "tools/host/help_text.h"
#include "tools/host/long_options.h"

namespace {

TEST(Long_Options, takes_every_option_of_the_help_by_a_beginning_no_other_shares) {
    // Every --name of the help: two dashes, then letters and inner dashes.
    std::set<std::string> options;
    const std::string help = help_text();
    const auto in_name = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at)) {
        std::size_t end = at + 2;
        while (end < help.size() && in_name(help[end]))
            ++end;
        while (end > at + 2 && help[end - 1] == '-')
            --end;
        if (end > at + 2 && help[at + 2] != '-')
            options.insert(help.substr(at, end - at));
        at = end;
    }
    // The help's own example of a shortened option.
    ASSERT_EQ(options.erase("--vers"), 1u);
    ASSERT_GT(options.size(), 20u);
    for (const std::string& full : options) {
        SCOPED_TRACE(full);
        EXPECT_EQ(full_long_option(full), full);
        // The shortest beginning that names it alone, where one does: an option missing from
        // the table would come back unchanged.
        for (std::size_t length = 3; length < full.size(); ++length) {
            const std::string beginning = full.substr(0, length);
            const bool shared = std::any_of(options.begin(), options.end(), [&](const auto& o) {
                return o != full && o.starts_with(beginning);
            });
            if (shared) {
                // --clip of --clip-file is an option of its own, and never ambiguous.
                if (options.contains(beginning))
                    EXPECT_EQ(full_long_option(beginning), beginning);
                else
                    EXPECT_THROW(full_long_option(beginning), Input_Error) << beginning;
                continue;
            }
            EXPECT_EQ(full_long_option(beginning), full) << beginning;
            break;
        }
    }
    EXPECT_EQ(full_long_option("--bogus"), "--bogus");
    try {
        full_long_option("--co");
        ADD_FAILURE() << "accepted";
    } catch (const Input_Error& error) {
        EXPECT_STREQ(error.what(),
                     "option --co is ambiguous: --color, --color-buffer, --compression");
    }
}

} // namespace
