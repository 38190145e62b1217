/*
 * Turns a window's size into contour sets in window coordinates: one rectangle, one closed star
 * outline of ten corners, or a separate four-cornered contour for each strip.
 */
#include "bench/support/clip_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/contour_sets.h"

namespace writer_bench {

VX_Contour_Set window_region(std::int32_t width, std::int32_t height) {
    return rectangle_region(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

VX_Contour_Set star_region(std::int32_t width, std::int32_t height, double fraction) {
    // Ten triangles from the centre, each with sides R and kR at 36 degrees, cover
    // 5 k R^2 sin(36 degrees).
    constexpr double inner = 0.5;
    const double sin_36 = std::sin(std::numbers::pi / 5);
    const double area = fraction * static_cast<double>(width) * static_cast<double>(height);
    // The area formula solved for R. For 1920 x 1080 and a fraction of 0.2, the area is 414720 and
    // R about 531, just under the half height of 540.
    const double outer = std::sqrt(area / (5 * inner * sin_36));
    const double cx = width / 2.0, cy = height / 2.0;
    std::vector<VX_Point> corners;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : outer * inner;
        // Corners step by 36 degrees from 90, outer and inner in turn, so consecutive ones join
        // into the outline without crossing.
        const double a = std::numbers::pi * (0.5 + 0.2 * k);
        corners.push_back({static_cast<float>(cx + r * std::cos(a)),
                           static_cast<float>(cy + r * std::sin(a)), 0.0f});
    }
    return contour_set({corners});
}

VX_Contour_Set strips_region(std::int32_t width, std::int32_t height, std::int32_t pitch) {
    const auto bottom = static_cast<float>(height);
    std::vector<std::vector<VX_Point>> strips;
    // pitch must be positive, or x never reaches width.
    for (std::int32_t x = 0; x < width; x += pitch) {
        const auto left = static_cast<float>(x);
        // Stopping one column short of the next strip leaves the slit; the last strip is cut at
        // the window's edge. Width 10 and pitch 4 give 0-3, 4-7 and 8-10.
        const auto right = static_cast<float>(std::min(x + pitch - 1, width));
        strips.push_back({{left, 0.0f, 0.0f},
                          {right, 0.0f, 0.0f},
                          {right, bottom, 0.0f},
                          {left, bottom, 0.0f}});
    }
    return contour_set(strips);
}

} // namespace writer_bench
