#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "tests/support/image_writers.h"
#include "tests/support/random_cases.h"
#include "tests/support/reference_writers.h"

// An image a test hands a writer: its corners, its row bytes and the bytes that hold it.
struct Test_Image {
    VX_DCI_Point start;
    VX_DCI_Point end;
    std::int32_t row_bytes;
    std::vector<std::uint8_t> bytes;
    // Where row 0 begins within bytes: not 0 when rows are stored upwards.
    std::size_t first_row = 0;

    const std::uint8_t* pixels() const { return bytes.data() + first_row; }
    Reference_Image reference() const { return {start, end, row_bytes, pixels()}; }
    Image_Call call(const VX_Rendition* rendition, VX_DCI_Point origin) const {
        return {rendition, start, end, row_bytes, pixels(), origin};
    }
    // The corners and row bytes, for a failure message.
    std::string text() const;
};

struct Random_Image_Shape {
    // How many columns and rows the image may have beyond the window's, and how far its top
    // left corner may lie left of the window and below its bottom.
    std::int32_t margin;
    // Row bytes are the packed length plus up to this many bytes.
    std::int32_t padding;
    // Out of 256, the share of bytes that are 0: transparent 32-bit pixels, and indexed ones
    // of the first colour.
    std::int32_t zeros;
};

// An image for a colour-buffer writer, placed at random over and around a width x height
// window: columns 1 .. width + margin, rows 1 .. height + margin, the top left corner at
// columns -margin .. width and rows 0 .. height + margin, then row bytes and pixels, drawn in
// that order.
Test_Image random_image(Random_Case& random,
                        std::int32_t width,
                        std::int32_t height,
                        std::int32_t pixel_size,
                        const Random_Image_Shape& shape);
