/*
 * Sizes the scene's window from where its pictures end, then describes the named pictures that do
 * not fit in it. fit_canvas writes scene.width and scene.height and canvas_notes reads them, so
 * the notes hold only for the size set at the time of the call.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdint>

void fit_canvas(Scene& scene) {
    // 64 bits: a position near the limit plus a side of max_png_side passes int32.
    std::int64_t width = 1;
    // Starting at 1 keeps both sides positive for a scene with no items or with pictures wholly
    // above or left of the origin. A picture 100 wide at x = -30 asks for a width of 70.
    std::int64_t height = 1;
    for (const Draw_Item& item : scene.items) {
        width = std::max<std::int64_t>(width, std::int64_t{item.at.x} + item.picture->width);
        height = std::max<std::int64_t>(height, std::int64_t{item.at.y} + item.picture->height);
    }
    scene.width = static_cast<std::int32_t>(std::min<std::int64_t>(width, max_window_side));
    scene.height = static_cast<std::int32_t>(std::min<std::int64_t>(height, max_window_side));
}

std::vector<std::string> canvas_notes(const Scene& scene) {
    std::vector<std::string> notes;
    for (const Draw_Item& item : scene.items) {
        if (item.name.empty())
            continue;
        const std::int64_t left = item.at.x;
        const std::int64_t top = item.at.y;
        const std::int64_t right = left + item.picture->width;
        const std::int64_t bottom = top + item.picture->height;
        const bool inside = left >= 0 && top >= 0 && right <= scene.width && bottom <= scene.height;
        if (inside)
            continue;
        // Right and bottom lie one past the last pixel, so merely touching the window counts as
        // outside: 100 wide at x = -100 ends at 0 and is outside, while at x = -99 it is cut.
        const bool outside =
                right <= 0 || bottom <= 0 || left >= scene.width || top >= scene.height;
        const std::string image = item.name + " (" + std::to_string(item.picture->width) + " x " +
                                  std::to_string(item.picture->height) + " at " +
                                  std::to_string(left) + "," + std::to_string(top) + ")";
        const std::string canvas =
                std::to_string(scene.width) + " x " + std::to_string(scene.height) + " canvas";
        notes.push_back(outside ? "note: " + image + " lies outside the " + canvas +
                                          ": none of it is drawn"
                                : "note: " + image + " is cut by the " + canvas);
    }
    return notes;
}
