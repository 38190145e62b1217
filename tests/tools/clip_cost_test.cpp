#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

#include "tools/host/clip_cost.h"
#include "tools/host/failure.h"

namespace {

using Region = std::vector<Contour>;

VX_Point at(double x, double y) {
    return {static_cast<float>(x), static_cast<float>(y), 0.0f};
}

// The star polygon that joins every ((n - 1) / 2)-th of n corners on a circle, n odd: each of
// its edges crosses every edge but its two neighbours.
Contour star(std::int32_t n) {
    Contour corners;
    for (std::int32_t i = 0; i < n; ++i) {
        // For n = 5 the step is 2 and the corners come in the order 0, 2, 4, 1, 3. The step (n -
        // 1) / 2 shares no factor with an odd n, so no corner is visited twice.
        const double angle = 2 * std::numbers::pi * (i * ((n - 1) / 2) % n) / n;
        corners.push_back(at(240 + 150 * std::cos(angle), 160 + 150 * std::sin(angle)));
    }
    return corners;
}

Contour circle(std::int32_t n) {
    Contour corners;
    for (std::int32_t i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        corners.push_back(at(240 + 150 * std::cos(angle), 160 + 150 * std::sin(angle)));
    }
    return corners;
}

Region triangles(std::int32_t n) {
    Region region;
    for (std::int32_t i = 0; i < n; ++i) {
        // Columns are 6.7 apart and rows 4.5, while a triangle is 5 wide and 4 high, so no two
        // touch. A horizontal line meets one row of at most 71 triangles, hence the bound of 3 *
        // 71 below.
        const double x = (i % 71) * 6.7;
        const double y = (i / 71) * 4.5;
        region.push_back({at(x, y), at(x + 5, y), at(x, y + 4)});
    }
    return region;
}

Region nested_squares(std::int32_t n) {
    Region region;
    for (std::int32_t i = 0; i < n; ++i) {
        // With 200 squares the last inset is 149.25, less than half the height of 320, so even the
        // innermost square keeps a positive size.
        const double d = 0.75 * i;
        region.push_back({at(d, d), at(480 - d, d), at(480 - d, 320 - d), at(d, 320 - d)});
    }
    return region;
}

constexpr std::int32_t width = 480;
constexpr std::int32_t height = 320;

TEST(Clip_Cost, measures_what_building_a_region_takes) {
    struct Case {
        const char* what;
        Region region;
    };
    const Case cases[] = {
            {"a circle of 6,000 corners", {circle(6000)}},
            {"5,000 separate triangles", triangles(5000)},
            {"200 nested squares", nested_squares(200)},
            {"a star whose 201 edges cross 198 others each", {star(201)}},
    };
    // A budget far above what these take in any build, under an emulator or a sanitizer too:
    // the table in the README gives what they take in a release build.
    constexpr double generous = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clip_Cost cost = check_clip_cost(c.region, width, height, generous);
        EXPECT_TRUE(cost.measured);
        EXPECT_GT(cost.seconds, 0);
        EXPECT_LT(cost.seconds, generous);
    }
    EXPECT_FALSE(check_clip_cost({}, width, height, default_clip_budget).measured);
}

TEST(Clip_Cost, stops_a_region_at_its_budget_and_says_how_to_allow_more) {
    // Unstopped, tessellating this star would take many minutes.
    const Region star_region = {star(20001)};
    try {
        check_clip_cost(star_region, width, height, 0.05);
        ADD_FAILURE() << "accepted";
    } catch (const Input_Error& error) {
        EXPECT_STREQ(error.what(),
                     "the clip region of 20001 corners in the 480 x 320 window took over 0.05 s "
                     "of processor time to tessellate and was stopped; --clip-budget SECONDS "
                     "allows longer, --clip-budget 0 any time");
    }
    // No budget: nothing measured, so nothing stops it here.
    EXPECT_FALSE(check_clip_cost(star_region, width, height, 0).measured);
}

} // namespace
