#include "tests/support/random_cases.h"

#include <cerrno>
#include <cstdlib>

std::int32_t Random_Case::pick(std::int32_t low, std::int32_t high) {
    if (high <= low)
        return low;
    const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{high} - low) + 1;
    // The top of the product of a 32-bit word and the span: every value of the span, off from
    // uniform by less than span / 2^32, which no test here can tell.
    const std::uint64_t offset = (static_cast<std::uint64_t>(random_()) * span) >> 32;
    return static_cast<std::int32_t>(std::int64_t{low} + static_cast<std::int64_t>(offset));
}

float Random_Case::between(float low, float high) {
    const float unit = static_cast<float>(random_() >> 8) / 16777216.0f;
    return low + (high - low) * unit;
}

void Random_Case::fill(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
        const std::uint32_t word = random_();
        for (std::size_t j = 0; j < 4 && i + j < count; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
}

namespace {

struct Setting {
    bool set = false;
    // Set to anything but a number from 0 to the limit: the test fails, and no case runs.
    bool valid = true;
    std::int64_t value = 0;
};

Setting environment_number(const char* variable, std::int64_t limit) {
    const char* text = std::getenv(variable);
    if (text == nullptr)
        return {};
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || number < 0 || number > limit) {
        ADD_FAILURE() << variable << "=" << text << " is not a number from 0 to " << limit;
        return {true, false, 0};
    }
    return {true, true, number};
}

} // namespace

Random_Case_Range random_case_range(std::int64_t fallback, const char* count_variable) {
    const Setting single = environment_number("IMAGE_FILTER_CASE", UINT32_MAX);
    if (single.set)
        return {static_cast<std::uint32_t>(single.value), single.valid ? 1 : 0};
    return {0, random_case_count(fallback, count_variable)};
}

std::int64_t random_case_count(std::int64_t fallback, const char* count_variable) {
    const Setting count = environment_number(count_variable, INT32_MAX);
    return count.set ? count.value : fallback;
}

std::string random_case_trace(std::uint32_t seed) {
    const std::string number = std::to_string(seed);
    return "seed " + number + " (IMAGE_FILTER_CASE=" + number + " reruns it alone)";
}
