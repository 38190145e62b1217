/*
 * Flattens the contours into one list of points with a corner count per contour, in the same
 * order, so that the counts alone mark where each contour ends.
 */
#include "clip_region.h"

#include "failure.h"

VX_Contour_Set device_clip_region(std::int32_t window_height,
                                  const std::vector<Contour>& contours) {
    std::vector<std::int32_t> counts;
    std::vector<VX_Point> points;
    for (const Contour& contour : contours) {
        counts.push_back(static_cast<std::int32_t>(contour.size()));
        // In a window 100 rows high, picture y 10 becomes device y 90.
        for (const VX_Point& corner : contour)
            points.push_back({corner.x, static_cast<float>(window_height) - corner.y, 0.0f});
    }
    auto* data = new VX_Contour_Set_Data(static_cast<std::int32_t>(counts.size()), counts.data(),
                                         points.data());
    if (data == nullptr)
        throw Input_Error("the host ran out of memory for the clip region");
    return VX_Contour_Set(data);
}
