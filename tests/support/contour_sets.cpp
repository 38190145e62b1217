/*
 * Flattens nested corner lists into the corner counts and the single run of points that the host's
 * contour set takes.
 */
#include "tests/support/contour_sets.h"

#include <cstdint>

VX_Contour_Set contour_set(const std::vector<std::vector<VX_Point>>& contours) {
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    // Contours of 4 and 3 corners give counts {4, 3} and seven points, the second contour starting
    // at index 4.
    for (const auto& contour : contours) {
        counts.push_back(static_cast<std::int32_t>(contour.size()));
        points.insert(points.end(), contour.begin(), contour.end());
    }
    return VX_Contour_Set(new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()),
                                                  counts.data(), points.data()));
}

VX_Contour_Set rectangle_region(float x0, float y0, float x1, float y1) {
    const VX_Point corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    return VX_Contour_Set(4, corners, true);
}
