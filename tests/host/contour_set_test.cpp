/*
 * Checks triangulation and window restriction of contour sets against an independent odd-even
 * test. The triangles a set hands out are collected, then a grid of points is compared: a point
 * inside by the odd-even rule must lie in exactly one triangle, any other in none. Points close to
 * an edge are skipped, since rounding could put them on either side. Hand-written shapes cover the
 * special cases and random contours the rest.
 */
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/contract/vx_contour.h"

#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"

namespace {

using Contour = std::vector<VX_Point>;
using Triangle = std::array<VX_Point, 3>;

std::vector<Contour> contours_of(const VX_Contour_Set_Data& set) {
    std::vector<Contour> shapes;
    for (std::int32_t i = 0; i < set.contour_count(); ++i)
        shapes.emplace_back(set.contour(i), set.contour(i) + set.point_count(i));
    return shapes;
}

// The callback has no captures, so the list travels through the user pointer. Corners are copied
// by value, and the result does not depend on the pointers passed to the callback.
std::vector<Triangle> triangles_of(const VX_Contour_Set_Data& set) {
    std::vector<Triangle> triangles;
    set.triangulate(
            [](const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
                static_cast<std::vector<Triangle>*>(user)->push_back({*a, *b, *c});
            },
            &triangles);
    return triangles;
}

// Projects the point onto the line through a and b and clamps the position t to the segment. For a
// = (0,0), b = (10,0) and the point (13,4), t is 1.3, clamped to 1, and the distance is hypot(3,4)
// = 5. Two equal end points would divide by zero, so t is then 0 and the distance to a is
// answered.
double distance_to_segment(double px, double py, const VX_Point& a, const VX_Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 == 0 ? 0 : ((px - a.x) * dx + (py - a.y) * dy) / length2;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The odd-even rule, straight from its definition: a ray to the right crosses the contours an
// odd number of times.
bool inside_odd_even(const std::vector<Contour>& shapes, double px, double py) {
    bool inside = false;
    for (const Contour& c : shapes) {
        if (c.size() < 3)
            continue;
        // j trails i and starts at the last point, so the closing edge is tested too.
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            // Comparing both ends with the same strict test counts a corner lying exactly on the
            // ray once when the contour passes through it. It also skips horizontal edges, which
            // would divide by zero below.
            if ((c[i].y > py) != (c[j].y > py)) {
                // Where the edge meets the height py: from (10,0) to (0,10) at height 4 this gives
                // 10 + 4 * -10 / 10 = 6.
                const double x = c[j].x + (py - c[j].y) * (c[i].x - c[j].x) / (c[i].y - c[j].y);
                if (px < x)
                    inside = !inside;
            }
        }
    }
    return inside;
}

// Takes contours of any length: for an empty one j wraps around, but the loop ends before j is
// used.
bool near_any_edge(const std::vector<Contour>& shapes, double px, double py, double eps) {
    for (const Contour& c : shapes)
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
            if (distance_to_segment(px, py, c[j], c[i]) < eps)
                return true;
    return false;
}

// The sign tells on which side of the line from a to b the point lies. Coordinates are widened
// before subtracting, so the difference is not rounded to float.
double cross(const VX_Point& a, const VX_Point& b, double px, double py) {
    return (static_cast<double>(b.x) - a.x) * (py - a.y) -
           (static_cast<double>(b.y) - a.y) * (px - a.x);
}

// Covering triangles, or -1 when the point lies too close to a triangle edge to tell.
int covering(const std::vector<Triangle>& triangles, double px, double py, double eps) {
    int count = 0;
    for (const Triangle& t : triangles) {
        for (int e = 0; e < 3; ++e)
            if (distance_to_segment(px, py, t[static_cast<std::size_t>(e)],
                                    t[static_cast<std::size_t>((e + 1) % 3)]) < eps)
                return -1;
        const double d0 = cross(t[0], t[1], px, py), d1 = cross(t[1], t[2], px, py),
                     d2 = cross(t[2], t[0], px, py);
        // Three equal signs mean inside, whichever way the triangle turns. A triangle without area
        // never counts, because the three values add up to twice its signed area.
        if ((d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0))
            ++count;
    }
    return count;
}

// Every sample point away from the edges lies in exactly one triangle when the odd-even rule
// puts it inside, and in none otherwise.
::testing::AssertionResult covers_exactly(const std::vector<Contour>& shapes,
                                          const std::vector<Triangle>& triangles,
                                          double x0,
                                          double y0,
                                          double x1,
                                          double y1) {
    const double eps = 1e-3;
    int checked = 0;
    // With whole-number bounds no sample falls on a whole-number coordinate, where the
    // hand-written shapes have their corners: the offsets have four decimals, the steps only two.
    for (double y = y0 + 0.1234; y < y1; y += 0.37) {
        for (double x = x0 + 0.0567; x < x1; x += 0.41) {
            if (near_any_edge(shapes, x, y, eps))
                continue;
            // Triangle edges also run through the interior of a shape, so a point far from every
            // contour can still be undecidable here.
            const int count = covering(triangles, x, y, eps);
            if (count < 0)
                continue;
            ++checked;
            if (count != (inside_odd_even(shapes, x, y) ? 1 : 0))
                return ::testing::AssertionFailure()
                       << "point " << x << "," << y << " lies in " << count << " triangles";
        }
    }
    // Guards against passing because nearly everything was skipped. The smallest area used here,
    // -1 to 11 both ways, offers 33 rows of 30 points.
    if (checked < 100)
        return ::testing::AssertionFailure() << "too few sample points: " << checked;
    return ::testing::AssertionSuccess();
}

using Contour_Set = Host_Test;

TEST_F(Contour_Set, triangulates_exactly_the_odd_even_region) {
    struct Shape {
        const char* name;
        std::vector<Contour> contours;
    };
    // Regions entered twice must stay uncovered. In the pentagram a ray from (10,10) to the right
    // crosses two edges, so the middle is outside; the same holds for the common part of the
    // overlapping squares. The two hole shapes run their inner contour in opposite directions,
    // which must make no difference.
    const Shape shapes[] = {
            {"concave", {{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {10, 5, 0}, {0, 20, 0}}}},
            {"two apart",
             {{{0, 0, 0}, {8, 0, 0}, {8, 8, 0}}, {{12, 12, 0}, {20, 12, 0}, {16, 20, 0}}}},
            {"hole",
             {{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}},
              {{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}}}},
            {"hole of the same turn",
             {{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}},
              {{5, 5, 0}, {5, 15, 0}, {15, 15, 0}, {15, 5, 0}}}},
            {"pentagram", {{{10, 0, 0}, {16, 19, 0}, {0, 7, 0}, {20, 7, 0}, {4, 19, 0}}}},
            {"figure eight", {{{0, 0, 0}, {20, 20, 0}, {20, 0, 0}, {0, 20, 0}}}},
            {"overlapping",
             {{{0, 0, 0}, {12, 0, 0}, {12, 12, 0}, {0, 12, 0}},
              {{6, 6, 0}, {18, 6, 0}, {18, 18, 0}, {6, 18, 0}}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const VX_Contour_Set set = contour_set(shape.contours);
        // The sampled area reaches past the shapes, so stray triangles outside them are noticed as
        // well.
        EXPECT_TRUE(covers_exactly(shape.contours, triangles_of(*set), -1, -1, 21, 21));
    }

    for_each_random_case(40, [&](Random_Case& random) {
        std::vector<Contour> contours(static_cast<std::size_t>(random.pick(1, 3)));
        for (Contour& c : contours) {
            c.resize(static_cast<std::size_t>(random.pick(3, 11)));
            for (VX_Point& p : c)
                p = {random.between(0.0f, 30.0f), random.between(0.0f, 30.0f), 0.0f};
        }
        const VX_Contour_Set set = contour_set(contours);
        // A failed assertion leaves the lambda, not the whole test body.
        ASSERT_TRUE(covers_exactly(contours, triangles_of(*set), -1, -1, 31, 31));
    });
}

TEST_F(Contour_Set, drops_short_and_non_finite_contours) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const VX_Contour_Set set = contour_set({{{0, 0, 0}, {9, 0, 0}},
                                            {{0, 0, 0}, {nan, 0, 0}, {0, 9, 0}},
                                            {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}});
    // Two of the three contours stay in the set, yet only one triangle comes out, so one of the
    // kept contours adds nothing to the triangulation.
    EXPECT_EQ(set->contour_count(), 2);
    const std::vector<Triangle> triangles = triangles_of(*set);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_TRUE(covers_exactly({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, triangles, -1, -1, 11, 11));
    // A null function must be accepted; getting past this call is the check.
    set->triangulate(nullptr, nullptr);
}

TEST_F(Contour_Set, a_throwing_triangle_function_stops_the_triangulation_and_propagates) {
    const VX_Contour_Set set =
            contour_set({{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {10, 5, 0}, {0, 20, 0}}});
    int calls = 0;
    EXPECT_THROW(set->triangulate(
                         [](const VX_Point*, const VX_Point*, const VX_Point*, void* user) {
                             ++*static_cast<int*>(user);
                             throw std::runtime_error("stop");
                         },
                         &calls),
                 std::runtime_error);
    // One triangle cannot cover this concave shape, so a count of one shows that no call followed
    // the throw.
    EXPECT_EQ(calls, 1);
}

// The window's rectangle, as a mask entry restricts regions to it.
VX_Contour_Set window(float w, float h) {
    // The far edges are the last pixel positions: window(20, 10) spans 0 to 19 and 0 to 9, the
    // limits tested below.
    return rectangle_region(0, 0, w - 1, h - 1);
}

TEST_F(Contour_Set, restriction_answers_the_part_inside_the_window_or_null) {
    const VX_Contour_Set frame = window(20, 10);
    struct Case {
        const char* name;
        std::vector<Contour> region;
        bool empty;
    };
    // Empty means that no area is shared, even if the bounds overlap. The region on the border
    // touches the window only along y = 0, the one around a corner bends past it, and the last has
    // a hole that contains the whole window. The region with no corner inside still covers part of
    // it, so testing corners alone would not do.
    const Case cases[] = {
            {"inside", {{{2, 2, 0}, {9, 2, 0}, {5, 7, 0}}}, false},
            {"crossing", {{{-5, 2, 0}, {30, 3, 0}, {10, 40, 0}}}, false},
            {"around the window",
             {{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}},
             false},
            {"through with no corner inside", {{{-5, 5, 0}, {10, -20, 0}, {25, 5, 0}}}, false},
            {"beside", {{{30, 0, 0}, {40, 0, 0}, {35, 9, 0}}}, true},
            {"on the border", {{{0, 0, 0}, {19, 0, 0}, {19, -4, 0}}}, true},
            {"around a corner outside",
             {{{-5, -5, 0}, {25, -5, 0}, {25, -1, 0}, {-1, -1, 0}, {-1, 15, 0}, {-5, 15, 0}}},
             true},
            {"hole the size of the window",
             {{{-5, -5, 0}, {25, -5, 0}, {25, 15, 0}, {-5, 15, 0}},
              {{-1, -1, 0}, {21, -1, 0}, {21, 11, 0}, {-1, 11, 0}}},
             true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VX_Contour_Set region = contour_set(c.region);
        const VX_Contour_Set restricted(
                region->process(VX_Contour_Operation_Restrict, frame.get()));
        EXPECT_EQ(!restricted, c.empty);
        if (!restricted)
            continue;
        // The handle holds the only reference, so process must return the new object without
        // having counted one itself.
        EXPECT_EQ(restricted->reference_count, 1) << "answered with count 0";
        EXPECT_NE(restricted->id, region->id);
        for (const Contour& contour : contours_of(*restricted))
            for (const VX_Point& p : contour) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 19 && p.y >= 0 && p.y <= 9) << p.x << "," << p.y;
            }
        // Inside the window the restricted region covers what the region covers.
        const std::vector<Triangle> triangles = triangles_of(*restricted);
        for (double y = 0.13; y < 9; y += 0.29)
            for (double x = 0.07; x < 19; x += 0.31) {
                if (near_any_edge(c.region, x, y, 1e-3))
                    continue;
                const int count = covering(triangles, x, y, 1e-3);
                if (count >= 0) {
                    ASSERT_EQ(count, inside_odd_even(c.region, x, y) ? 1 : 0) << x << "," << y;
                }
            }
    }
    const VX_Contour_Set inside = contour_set(cases[0].region);
    const VX_Contour_Set same(inside->process(VX_Contour_Operation_Restrict, frame.get()));
    // A region wholly inside the window keeps its single contour, its point count and its second
    // point.
    EXPECT_EQ(contours_of(*same).size(), 1u);
    EXPECT_EQ(same->point_count(0), 3);
    EXPECT_EQ(same->contour(0)[1].x, 9.0f);
    EXPECT_EQ(inside->process(VX_Contour_Operation_Restrict, nullptr), nullptr);
    EXPECT_EQ(inside->process(static_cast<VX_Contour_Operation>(7), frame.get()), nullptr);
    EXPECT_EQ(inside->process(VX_Contour_Operation_Restrict, contour_set({}).get()), nullptr);
}

TEST_F(Contour_Set, restriction_keeps_holes_and_crossings_inside_the_window) {
    const VX_Contour_Set frame = window(24, 18);
    for_each_random_case(40, [&](Random_Case& random) {
        std::vector<Contour> contours(static_cast<std::size_t>(random.pick(1, 3)));
        for (Contour& c : contours) {
            c.resize(static_cast<std::size_t>(random.pick(3, 10)));
            // The points range from -10 to 34 while the window ends at 23 and 17, so contours can
            // cross its border or miss it.
            for (VX_Point& p : c)
                p = {random.between(-10.0f, 34.0f), random.between(-10.0f, 34.0f), 0.0f};
        }
        const VX_Contour_Set region = contour_set(contours);
        const VX_Contour_Set restricted(
                region->process(VX_Contour_Operation_Restrict, frame.get()));
        // A null answer becomes an empty triangle list. Covering then answers 0 everywhere, and a
        // sample that should be inside fails the comparison below.
        const std::vector<Triangle> triangles =
                restricted ? triangles_of(*restricted) : std::vector<Triangle>();
        int inside = 0;
        for (double y = 0.11; y < 17; y += 0.43)
            for (double x = 0.05; x < 23; x += 0.47) {
                if (near_any_edge(contours, x, y, 1e-3))
                    continue;
                const int count = covering(triangles, x, y, 1e-3);
                if (count < 0)
                    continue;
                const bool expected = inside_odd_even(contours, x, y);
                inside += expected;
                ASSERT_EQ(count, expected ? 1 : 0) << "at " << x << "," << y;
            }
        if (!restricted) {
            EXPECT_EQ(inside, 0);
        }
    });
}

} // namespace
