/*
 * Runs the six fuzz bodies as ordinary GoogleTest cases. Each test only names a body and its
 * longest random input; run_body feeds that body the fixed inputs first and then the seeded random
 * ones, and expects an empty answer to each.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_cases.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"

namespace {

using Fuzz_Cases = Host_Test;

using Body = std::string (*)(const std::uint8_t*, std::size_t);

// The fuzz bodies on inputs the fuzzers would start from: none, short ones, and seeded random
// ones of every length up to the entry points' caps. IMAGE_FILTER_RANDOM_CASES sets how many.
void run_body(Body body, std::size_t longest) {
    // The empty vector's data() may be null, so a body must cope with a null pointer when the size
    // is 0.
    const std::vector<std::vector<std::uint8_t>> fixed = {
            {}, {0}, {0xFF}, std::vector<std::uint8_t>(64, 0), std::vector<std::uint8_t>(64, 0xFF)};
    for (const auto& input : fixed)
        EXPECT_EQ(body(input.data(), input.size()), "") << input.size() << " fixed bytes";
    // ASSERT_EQ returns only from this lambda, so it ends the current random case, whereas
    // EXPECT_EQ above lets all five fixed inputs run even after a mismatch.
    for_each_random_case(300, [&](Random_Case& c) {
        std::vector<std::uint8_t> input(
                static_cast<std::size_t>(c.pick(0, static_cast<std::int32_t>(longest))));
        for (std::uint8_t& b : input)
            b = c.byte();
        ASSERT_EQ(body(input.data(), input.size()), "");
    });
}

TEST_F(Fuzz_Cases, triangle_fill_matches_its_reference) {
    run_body(triangle_fill_case, 256);
}

TEST_F(Fuzz_Cases, mask_build_stays_in_the_window_and_matches_its_reference) {
    run_body(mask_build_case, 512);
}

TEST_F(Fuzz_Cases, writers_match_their_references) {
    run_body(writers_case, 256);
}

TEST_F(Fuzz_Cases, establishments_between_draws_match_the_reference) {
    run_body(establishment_case, 1024);
}

TEST_F(Fuzz_Cases, standard_routines_stay_in_their_images_and_triangles) {
    run_body(standard_routines_case, 512);
}

TEST_F(Fuzz_Cases, host_arguments_are_accepted_in_range_or_refused_with_a_message) {
    run_body(host_arguments_case, 512);
}

} // namespace
