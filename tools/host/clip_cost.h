#pragma once

#include <cstdint>
#include <vector>

#include "arguments.h"

// What tessellating a clip region will cost, read off its edges before the host tessellates
// it. Measured on the host's tessellator in a release build: each crossing of two edges costs
// about 20 ns for every corner of the region (a star whose every edge crosses every other
// grows with the cube of its size), and each corner costs about 5 ns for every edge that a
// horizontal or vertical line through the region meets, crossings or not. Circles, scattered
// triangles and nested squares of thousands of corners cost little under that measure.
struct Clip_Cost {
    std::int64_t corners = 0;
    // The most edges that one horizontal or vertical line meets.
    std::int64_t widest_line = 0;
    // Pairs of edges that cross each other, counted until the budget below is passed: then
    // more than crossing_budget.
    std::int64_t crossings = 0;
    std::int64_t crossing_budget = 0;
    // False when the counting stopped before the end, at the budget or at its own limit.
    bool counted_all = false;
};

// About a second of the host's tessellation, in the nanoseconds of the measure above.
inline constexpr std::int64_t max_clip_work = 1'000'000'000;
inline constexpr std::int64_t work_per_crossing_and_corner = 20;
inline constexpr std::int64_t work_per_line_edge_and_corner = 5;

// Counts crossings only while the region can still be accepted, so that counting a region
// that will be refused takes a fraction of a second however large it is.
Clip_Cost estimate_clip_cost(const std::vector<Contour>& clip);

// Throws Input_Error, with one line that says which part of the measure the region exceeds,
// for a region whose estimate passes max_clip_work.
void check_clip_cost(const std::vector<Contour>& clip);
