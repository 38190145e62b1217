#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <utility>

// Seeded random cases. A case's seed is its number, so IMAGE_FILTER_CASE=<seed> reruns the case
// a failure names, alone, whatever the count.

// One case's random numbers. pick maps the generator's words itself rather than through a
// standard distribution, whose results differ between standard libraries: a case draws the same
// numbers wherever it runs, which a test that compares a hash with a constant relies on.
class Random_Case {
public:
    explicit Random_Case(std::uint32_t seed) : seed_(seed), random_(seed) {}

    std::uint32_t seed() const { return seed_; }
    // The generator's own words, which are the same everywhere; only what a standard
    // distribution or std::shuffle makes of them is not.
    std::mt19937& random() { return random_; }
    // A number in low..high, both included; low when high is not above it.
    std::int32_t pick(std::int32_t low, std::int32_t high);
    bool one_in(std::int32_t n) { return pick(0, n - 1) == 0; }
    // A float from low up to high, from 24 bits of one word: like pick, the same numbers on
    // every standard library, which std::uniform_real_distribution does not promise.
    float between(float low, float high);
    std::uint8_t byte() { return static_cast<std::uint8_t>(random_() >> 24); }
    // count random bytes, four from each word drawn.
    void fill(std::uint8_t* bytes, std::size_t count);
    // Puts items in a random order, by pick, in place of std::shuffle.
    template <class Items>
    void shuffle(Items& items) {
        for (auto i = static_cast<std::int32_t>(std::size(items)) - 1; i > 0; --i)
            std::swap(items[static_cast<std::size_t>(i)],
                      items[static_cast<std::size_t>(pick(0, i))]);
    }

private:
    std::uint32_t seed_;
    std::mt19937 random_;
};

// Which seeds a random test runs: 0 .. count - 1, count from count_variable when it is set and
// fallback otherwise, or only the seed in IMAGE_FILTER_CASE when that is set. A value that is
// not a number fails the test rather than running no case.
struct Random_Case_Range {
    std::uint32_t first;
    std::int64_t count;
};
Random_Case_Range random_case_range(std::int64_t fallback,
                                    const char* count_variable = "IMAGE_FILTER_RANDOM_CASES");

// count_variable when it is set and fallback otherwise, for a test that scales by the count but
// has no seeds to rerun one by one (a stress test of threads, say).
std::int64_t random_case_count(std::int64_t fallback,
                               const char* count_variable = "IMAGE_FILTER_RANDOM_CASES");

// What every failure inside a case carries: the seed and how to rerun it.
std::string random_case_trace(std::uint32_t seed);

// Runs body(Random_Case&) for each seed of random_case_range(fallback, count_variable), every
// failure message naming the seed, and stops after the first case that fails.
template <class Body>
void for_each_random_case(std::int64_t fallback,
                          Body&& body,
                          const char* count_variable = "IMAGE_FILTER_RANDOM_CASES") {
    const Random_Case_Range range = random_case_range(fallback, count_variable);
    for (std::int64_t k = 0; k < range.count; ++k) {
        const auto seed = static_cast<std::uint32_t>(range.first + k);
        SCOPED_TRACE(random_case_trace(seed));
        Random_Case random_case(seed);
        body(random_case);
        if (::testing::Test::HasFailure())
            return;
    }
}
