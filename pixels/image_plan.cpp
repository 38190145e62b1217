/*
 * Intersects the plan's rectangle, whose corners are inclusive and whose rows run downwards, with
 * an area whose right and bottom are exclusive.
 */
#include "pixels/image_plan.h"

#include <algorithm>

bool Image_Plan::cut_to(const Clip_Rect& area) noexcept {
    const std::int64_t x0 = std::max<std::int64_t>(visible.start.x, area.left);
    const std::int64_t x1 = std::min<std::int64_t>(visible.end.x, std::int64_t{area.right} - 1);
    const std::int64_t y0 = std::min<std::int64_t>(visible.start.y, std::int64_t{area.bottom} - 1);
    const std::int64_t y1 = std::max<std::int64_t>(visible.end.y, area.top);
    if (x0 > x1 || y0 < y1) {
        delivery = Delivery::nothing;
        return false;
    }
    // Taken before visible is overwritten: start.y 100 against a bottom of 91 gives y0 = 90 and
    // rows = 10.
    const std::int64_t rows = visible.start.y - y0;
    const std::int64_t columns = x0 - visible.start.x;
    // Inside area every corner fits an int32 again.
    visible = {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0.0f},
               {static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), 0.0f}};
    // Added, not assigned, so that repeated cuts still count from the image's first pixel.
    skipped_rows += rows;
    skipped_columns += columns;
    if (hatch)
        hatch = hatch->cut(rows, columns);
    return true;
}
