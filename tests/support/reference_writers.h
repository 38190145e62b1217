#pragma once

#include <cstdint>
#include <vector>

#include "host/contract/vx_types.h"

#include "tests/support/recording_renderer.h"

// Plain per-pixel forms of the writers, written from their rules one pixel at a time. They
// share no code with the module's walk, so that comparing the two finds a fault in either.

// The image a writer is handed: pixel row k begins k x row_bytes bytes into pixels.
struct Reference_Image {
    VX_DCI_Point start;
    VX_DCI_Point end;
    std::int32_t row_bytes;
    const std::uint8_t* pixels;
};

// Whether the pixel of device row y with pattern column c is inverted: c mod 32 is y mod 32 or
// 31 - (y mod 32), with remainders that are never negative.
bool reference_hatch_pixel(std::int64_t pattern_column, std::int64_t y);

// The downstream calls a forwarding writer makes for image, in order. rgb32 chooses 32-bit
// pixels (alpha 0 transparent) over indexed ones (magic transparent); hatched runs carry
// their output, count pattern columns from x - 1, come with row bytes 0 and never cross a
// multiple of 2048 pixels of their row, where the scratch row starts again.
std::vector<Recorded_Call> reference_forwarded_runs(const Reference_Image& image,
                                                    bool rgb32,
                                                    bool hatched,
                                                    std::int32_t magic,
                                                    const std::uint8_t* inverse_index);

// A colour buffer as rows of bytes by device row, and a clip mask as set bits by device row:
// bit x of mask[y] set suppresses pixel (x, y). A pixel outside the buffer, or outside a mask,
// is dropped.
using Reference_Picture = std::vector<std::vector<std::uint8_t>>;
using Reference_Mask = std::vector<std::vector<bool>>;

// What a colour-buffer writer stores for image into picture: opaque pixels only, hatch pixels
// at pattern column origin.x + i and pattern row origin.y - k inverted; mask null when the
// writer is unmasked.
void reference_buffered_write(Reference_Picture& picture,
                              const Reference_Image& image,
                              bool rgb32,
                              bool hatched,
                              VX_DCI_Point origin,
                              std::int32_t magic,
                              const std::uint8_t* inverse_index,
                              const Reference_Mask* mask);

// Whether a recorded downstream call is the one the reference expects, made with rendition;
// a 32-bit run must also carry the host's channel count and packing.
bool same_forwarded_call(const Recorded_Call& got,
                         const Recorded_Call& expected,
                         const VX_Rendition* rendition);
