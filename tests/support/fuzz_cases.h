#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bodies of the fuzz entry points in tests/fuzz. Each decodes any bytes into one case
// (running short of bytes reads zeros), runs it against its reference and answers what went
// wrong, or an empty string. The plain tests run them on a few fixed inputs, so a body that
// breaks shows up without a fuzzer.

// A triangle strip or a single triangle with corners of any float value (NaN, infinite, huge,
// negative, ties, degenerate) filled into a small mask, against the per-pixel reference fill;
// the bits beyond the width must keep their value.
std::string triangle_fill_case(const std::uint8_t* data, std::size_t size);

// A contour set of any points and point counts, restricted to a window contour, triangulated
// and built into a mask cache entry through resize and rebuild, sometimes twice and sometimes
// with a host allocation failing: the restricted set must stay inside the window, the mask
// must be its reference fill, and no counted object may leak.
std::string mask_build_case(const std::uint8_t* data, std::size_t size);

// One image of any corners, row bytes of either sign, any draw mode and magic index, through
// the plug-in renderer's colour-buffer writers (a small guarded buffer, sometimes a mask) or
// its forwarding writers (a recording downstream), against the per-pixel reference writers.
std::string writers_case(const std::uint8_t* data, std::size_t size);
