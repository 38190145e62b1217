#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

#include "tools/host/failure.h"
#include "tools/host/help_text.h"
#include "tools/host/long_options.h"

namespace {

TEST(Long_Options, takes_every_option_of_the_help_by_a_beginning_no_other_shares) {
    std::set<std::string> options;
    const std::string help = help_text();
    const std::regex option("--[a-z][a-z-]*[a-z]");
    for (auto word = std::sregex_iterator(help.begin(), help.end(), option);
         word != std::sregex_iterator(); ++word)
        options.insert(word->str());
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
        EXPECT_STREQ(error.what(), "option --co is ambiguous: --color, --color-buffer");
    }
}

} // namespace
