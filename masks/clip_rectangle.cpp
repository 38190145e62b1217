#include "masks/clip_rectangle.h"

#include <algorithm>
#include <cmath>

#include "masks/window_edge.h"

namespace {

// The host leaves out every contour with a coordinate that is not finite, z included (a C host
// may leave z unset), so a rectangle with such a corner is no rectangle here either.
bool finite(const VX_Point& p) noexcept {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The window rectangle as the mask's window contour holds it: (0, 0) to the window's edges.
struct Window {
    float right;
    float bottom;
};

// The rectangle of a contour that is one: four distinct corners (a repeated point, such as a
// closing copy of the first, counts once) joined by edges that are in turn horizontal and
// vertical. Corners are written low to high.
struct Rectangle {
    float x0, y0, x1, y1;
};

std::optional<Rectangle> as_rectangle(const VX_Point* points, std::int32_t n) noexcept {
    VX_Point corner[4];
    std::int32_t corners = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const VX_Point& p = points[i];
        if (!finite(p))
            return std::nullopt;
        if (corners > 0 && p.x == corner[corners - 1].x && p.y == corner[corners - 1].y)
            continue;
        // Past the fourth corner only a copy of the first may follow, closing the contour.
        if (corners == 4 && p.x == corner[0].x && p.y == corner[0].y)
            continue;
        if (corners == 4)
            return std::nullopt;
        corner[corners++] = p;
    }
    if (corners != 4)
        return std::nullopt;
    const VX_Point &a = corner[0], &b = corner[1], &c = corner[2], &d = corner[3];
    const bool across_first =
            a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x; // distinct, so a.x != b.x
    const bool down_first = a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y;
    if (!across_first && !down_first)
        return std::nullopt;
    return Rectangle{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x),
                     std::max(a.y, c.y)};
}

// Nothing of the region is inside the window when all its usable points lie on or beyond one
// of the window's edges, or on one horizontal or vertical line (a rectangle without width or
// height, say): the restriction then keeps at most a line, which covers nothing. The host
// leaves out contours with a point that is not finite, so they are left out here too.
bool covers_nothing(const VX_Contour_Set_Data& region, const Window& window) {
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (std::int32_t c = 0; c < region.contour_count(); ++c) {
        const VX_Point* points = region.contour(c);
        const std::int32_t n = region.point_count(c);
        if (!std::all_of(points, points + n, finite))
            continue;
        for (std::int32_t i = 0; i < n; ++i) {
            if (!any) {
                left = right = points[i].x;
                top = bottom = points[i].y;
                any = true;
            }
            left = std::min(left, points[i].x);
            right = std::max(right, points[i].x);
            top = std::min(top, points[i].y);
            bottom = std::max(bottom, points[i].y);
        }
    }
    return !any || right <= 0.0f || left >= window.right || bottom <= 0.0f ||
           top >= window.bottom || left == right || top == bottom;
}

std::int32_t pixel_edge(float coordinate) noexcept {
    return static_cast<std::int32_t>(std::nearbyint(coordinate));
}

} // namespace

std::optional<Clip_Rect>
clip_without_mask(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const Window window{window_edge(width), window_edge(height)};
    constexpr Clip_Rect nothing{0, 0, 0, 0};
    if (region.contour_count() == 1) {
        if (const std::optional<Rectangle> r =
                    as_rectangle(region.contour(0), region.point_count(0))) {
            const float x0 = std::max(r->x0, 0.0f);
            const float y0 = std::max(r->y0, 0.0f);
            const float x1 = std::min(r->x1, window.right);
            const float y1 = std::min(r->y1, window.bottom);
            // A restriction without area is no region at all: the mask stays suppressed.
            if (!(x0 < x1 && y0 < y1))
                return nothing;
            return Clip_Rect{pixel_edge(x0), pixel_edge(y0), pixel_edge(x1), pixel_edge(y1)};
        }
    }
    if (covers_nothing(region, window))
        return nothing;
    return std::nullopt;
}
