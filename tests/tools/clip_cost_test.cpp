/*
 * Checks the estimate of what a clip region costs and the check that refuses costly ones. Small
 * builders make regions whose corner counts, crossings and widest lines follow from arithmetic;
 * the tests compare these with the result of estimate_clip_cost and see whether check_clip_cost
 * throws Input_Error. Random polygons have no such formula, so their crossings are compared with a
 * plain count over pairs of edges. Cases lie on both sides of the limit, two of them right next to
 * it.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/random_cases.h"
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

// Crossings by the definition, every pair of edges compared.
std::int64_t crossings_of_every_pair(const Region& region) {
    struct Edge {
        double x0, y0, x1, y1;
    };
    std::vector<Edge> edges;
    for (const Contour& c : region)
        for (std::size_t i = 0; i < c.size(); ++i)
            edges.push_back({c[i].x, c[i].y, c[(i + 1) % c.size()].x, c[(i + 1) % c.size()].y});
    const auto side = [](const Edge& e, double x, double y) {
        // The sign of the cross product: 1 or -1 for the two sides of the edge's line, 0 on the
        // line itself.
        const double v = (e.x1 - e.x0) * (y - e.y0) - (e.y1 - e.y0) * (x - e.x0);
        return (v > 0) - (v < 0);
    };
    std::int64_t count = 0;
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge& a = edges[i];
            const Edge& b = edges[j];
            // Both products must be negative, so the ends of each edge lie strictly on opposite
            // sides of the other. An end on the line makes its product 0, which leaves out
            // neighbours, touching corners and collinear edges.
            count += side(a, b.x0, b.y0) * side(a, b.x1, b.y1) < 0 &&
                     side(b, a.x0, a.y0) * side(b, a.x1, a.y1) < 0;
        }
    return count;
}

TEST(Clip_Cost, large_regions_that_cost_little_pass) {
    struct Case {
        const char* what;
        Region region;
        std::int64_t corners, widest_line_at_most;
    };
    const Case cases[] = {
            {"a circle of 6,000 corners", {circle(6000)}, 6000, 4},
            {"5,000 separate triangles", triangles(5000), 15000, 3 * 71},
            {"200 nested squares", nested_squares(200), 800, 2 * 200 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clip_Cost cost = estimate_clip_cost(c.region);
        EXPECT_EQ(cost.corners, c.corners);
        EXPECT_GE(cost.widest_line, 2);
        EXPECT_LE(cost.widest_line, c.widest_line_at_most);
        EXPECT_EQ(cost.crossings, 0);
        EXPECT_TRUE(cost.counted_all);
        EXPECT_NO_THROW(check_clip_cost(c.region));
    }
}

TEST(Clip_Cost, counts_every_crossing_once) {
    const Clip_Cost small_star = estimate_clip_cost({star(201)});
    EXPECT_TRUE(small_star.counted_all);
    // An edge crosses all others but itself and its two neighbours; halving counts a pair once:
    // 19,899.
    EXPECT_EQ(small_star.crossings, 201 * (201 - 3) / 2);
    // Random polygons, with the window's integer corners that users type: crossings through
    // corners and along shared lines are not crossings.
    for_each_random_case(20, [](Random_Case& c) {
        Region region;
        for (std::int32_t k = c.pick(1, 3); k > 0; --k) {
            Contour contour;
            for (std::int32_t i = c.pick(3, 60); i > 0; --i)
                contour.push_back(at(c.pick(0, 40), c.pick(0, 30)));
            region.push_back(contour);
        }
        const Clip_Cost cost = estimate_clip_cost(region);
        ASSERT_TRUE(cost.counted_all);
        EXPECT_EQ(cost.crossings, crossings_of_every_pair(region));
    });
}

TEST(Clip_Cost, refuses_what_could_take_seconds_saying_why) {
    struct Case {
        const char* what;
        Region region;
        const char* message;
    };
    // Slivers 0.05 wide and 0.09 apart do not cross, so the width of the region alone must get
    // them refused.
    Region slivers;
    for (std::int32_t i = 0; i < 5000; ++i)
        slivers.push_back({at(i * 0.09, 100), at(i * 0.09, 200), at(i * 0.09 + 0.05, 100)});
    const Case cases[] = {
            {"a star whose every edge crosses every other", {star(601)}, "cross each other more"},
            {"a far larger one", {star(20001)}, "a line across the region meets 20001"},
            {"5,000 slivers side by side", slivers, "a line across the region meets 15000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            check_clip_cost(c.region);
            ADD_FAILURE() << "accepted";
        } catch (const Input_Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // The bound itself: 463 corners and 463 x 460 / 2 crossings are about 0.99 x 10^9 of work,
    // 465 corners just over.
    const Clip_Cost largest = estimate_clip_cost({star(463)});
    EXPECT_TRUE(largest.counted_all);
    EXPECT_EQ(largest.crossings, 463 * 460 / 2);
    EXPECT_NO_THROW(check_clip_cost({star(463)}));
    EXPECT_THROW(check_clip_cost({star(465)}), Input_Error);
}

} // namespace
