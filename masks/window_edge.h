#pragma once

#include <cmath>
#include <cstdint>

// The window's right or bottom edge for a window size of that many pixels: the clip region is
// restricted to the whole window, 0 .. width and 0 .. height on pixel edges, so that a region
// covering the window lets every pixel of it through. The mask build and the rectangle
// shortcut both take their edge from here, and so agree at every size.
//
// Past 2^24 not every size is a float, and the nearest one may lie beyond the window (2^24 + 3
// rounds to 2^24 + 4): the edge is then the float just before it, so the region never reaches
// past the window and at most the last few columns or rows, which no float edge can reach,
// stay suppressed. Conversions of the edge back to int32 stay defined even at INT32_MAX.
inline float window_edge(std::int32_t size) noexcept {
    const float edge = static_cast<float>(size);
    return double{edge} > size ? std::nextafter(edge, 0.0f) : edge;
}
