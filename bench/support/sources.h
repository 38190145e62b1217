#pragma once

#include <cstdint>

#include "bench/support/placed_buffer.h"

// The images the writer benchmarks draw.
namespace writer_bench {

enum Source : std::int64_t { opaque, half, scattered };
inline constexpr const char* source_names[] = {"opaque", "half", "scattered"};

// The index the renderer takes as transparent until an establishment says otherwise.
inline constexpr std::uint8_t magic = 245;

// width x height pixels of size bytes, rows tightly packed, none of them zero: all opaque, or
// half transparent (alpha 0, or the magic index) in alternating runs of 1 to 64 pixels, as a
// sprite is, or scattered: each pixel transparent or not by a coin toss of its own, the worst
// case for a loop that branches on whether a vector's pixels all survive.
Placed_Buffer
make_pixels(std::int64_t width, std::int64_t height, std::int64_t size, Source source);

} // namespace writer_bench
