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

// Up to a dozen command-line arguments, flags and values mixed with any bytes, through the
// command-line host's parse_arguments: it either accepts them, with a window size in range and
// clip contours of three or more finite corners, or throws an Input_Error with a message.
std::string host_arguments_case(const std::uint8_t* data, std::size_t size);

// One of the host's standard decompositions on arguments of any value: images placed at any
// point, from any row table, 32-bit images mapped to the palette, textured triangles with any
// corners, counts and texture coordinates, against a recording receiver. Images arrive whole
// at their rounded point, mapped runs match a brute-force nearest-colour search, and a
// triangle draws every pixel whose centre lies inside it and none outside.
std::string standard_routines_case(const std::uint8_t* data, std::size_t size);

// The plug-in renderer in front of a recording downstream that publishes one of two guarded
// colour buffers, established again and again with "Magic Color", "Use Mask", "Intercept
// Textures", the published "Color Buffer", the shared "Mask Cache" (taken, handed over, dead,
// or dead with a new cache made at its address) and the colour system changed in between,
// sometimes with a host allocation failing: after each establishment the image actions are
// routed as the options ask, no cache is adopted that was never offered, and an image drawn
// through them matches the per-pixel reference writers in both buffers and in the
// downstream's calls: a clipped image in a colour buffer is drawn to a rectangle, through its
// mask, or handed on as runs that paint the image. Now and then a clipped image is first drawn
// with an allocation of its mask build failing, which must leave the cache's list intact and
// draw through the mask or hand the image on; the same draw with memory back must then match
// exactly.
std::string establishment_case(const std::uint8_t* data, std::size_t size);
