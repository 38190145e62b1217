#pragma once

#include <cstdint>

// The window's right or bottom edge for a window size of that many pixels: the clip region is
// restricted to the whole window, 0 .. width and 0 .. height on pixel edges, so that a region
// covering the window lets every pixel of it through. The mask build and the rectangle
// shortcut both take their edge from here, and so agree at every size.
inline float window_edge(std::int32_t size) noexcept {
    return static_cast<float>(size);
}
