#pragma once

#include <cstddef>
#include <cstdint>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "masks/mask_view.h"
#include "pixels/hatch_pattern.h"

// The policies that image_walk.h combines into the writers. Each carries one thing that varies
// between writers and nothing else: what a pixel is and when it is opaque (Index8_Pixels,
// Rgb32_Pixels), whether and where the hatch falls (Plain_Paint, Hatch_Paint), which pixels a
// clip mask suppresses (No_Mask, Clip_Mask) and where surviving pixels go (the targets beside
// their one user, buffer_store.cpp and run_forwarding.cpp). The plain, unmasked combinations
// fold their tests to constant false, leaving the copy loop.

// The rows of a source image: row k begins k x row_bytes bytes after row 0. The offset is taken
// in pointer-sized arithmetic, so that tall images of wide rows do not wrap a 32-bit product,
// and a negative row_bytes (rows stored upwards) steps back through memory.
template <class Pixel>
class Image_Rows {
public:
    Image_Rows(const Pixel* pixels, std::int32_t row_bytes) noexcept
        : base_(reinterpret_cast<const std::uint8_t*>(pixels)), row_bytes_(row_bytes) {}

    const Pixel* row(std::int64_t k) const noexcept {
        return reinterpret_cast<const Pixel*>(base_ + static_cast<std::ptrdiff_t>(k) * row_bytes_);
    }

    // Makes pixel (columns, rows) the first pixel of row 0: what a clipped rectangle starts at.
    void skip(std::int64_t rows, std::int64_t columns) noexcept {
        base_ += static_cast<std::ptrdiff_t>(rows) * row_bytes_ +
                 static_cast<std::ptrdiff_t>(columns) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
    }

private:
    const std::uint8_t* base_;
    std::ptrdiff_t row_bytes_;
};

// 8-bit palette indices. A pixel is transparent when it equals the magic colour index,
// compared as int32, so that an index outside 0..255 leaves every pixel opaque. An inverted
// pixel is the palette index nearest to the complement of its colour. (The row loops hold these
// rules, and those of the other policies: pixels/row_loops_rules.inc.) Their host action is 101,
// and a colour buffer holds them as Index8.
struct Index8_Pixels : Image_Rows<std::uint8_t> {
    using Pixel = std::uint8_t;
    static constexpr std::int32_t host_action = VX_Actions::Draw_DCI_Index8_Image;
    static constexpr VX_Image_Format buffer_format = VX_Image_Format_Index8;

    Index8_Pixels(const std::uint8_t* pixels,
                  std::int32_t row_bytes,
                  std::int32_t magic_color_index,
                  const std::uint8_t* inverse_index) noexcept
        : Image_Rows(pixels, row_bytes), magic(magic_color_index), inverse(inverse_index),
          can_be_transparent(magic_color_index >= 0 && magic_color_index <= 255) {}

    std::int32_t magic;
    const std::uint8_t* inverse;
    // Whether any pixel can match the magic index at all, decided here once. Data, not a
    // function, so that the row-loop units read it without sharing code with the module.
    bool can_be_transparent;

    // Hands one run to downstream's host action.
    static void draw_run(const VX_Renderer_Data& downstream,
                         const VX_Rendition* rendition,
                         const VX_DCI_Point& run_start,
                         const VX_DCI_Point& run_end,
                         std::int32_t row_bytes,
                         const Pixel* pixels) {
        vx_call_action<host_action>(downstream, rendition, &run_start, &run_end, row_bytes, pixels);
    }
};

// 32-bit pixels, alpha in byte 3 whatever packing the call carries. A pixel is transparent
// when its alpha is 0, whatever its colour bytes; inverting complements the colour bytes and
// keeps the alpha. Their host action is 97, and a colour buffer holds them as RGB32.
struct Rgb32_Pixels : Image_Rows<VX_RGB32> {
    using Pixel = VX_RGB32;
    static constexpr std::int32_t host_action = VX_Actions::Draw_DCI_RGB32_Image;
    static constexpr VX_Image_Format buffer_format = VX_Image_Format_RGB32;

    Rgb32_Pixels(const VX_RGB32* pixels, std::int32_t row_bytes) noexcept
        : Image_Rows(pixels, row_bytes) {}

    // Hands one run to downstream's host action. The packing is set right before each call, so
    // that nothing a downstream did to the one before can reach the next.
    static void draw_run(const VX_Renderer_Data& downstream,
                         const VX_Rendition* rendition,
                         const VX_DCI_Point& run_start,
                         const VX_DCI_Point& run_end,
                         std::int32_t row_bytes,
                         const Pixel* pixels) {
        const VX_Packing run_packing = VX_Run_Packing;
        vx_call_action<host_action>(downstream, rendition, &run_start, &run_end, row_bytes, pixels,
                                    VX_Run_Channel_Count, &run_packing);
    }
};

// No hatch: no pixel of any row is inverted, however the image is cut.
struct Plain_Paint {
    struct Row {
        static constexpr bool hatched = false;
    };
    static constexpr Row row(std::int64_t) noexcept { return {}; }
    constexpr Plain_Paint cut(std::int64_t, std::int64_t) const noexcept { return *this; }
};

// Forwarded runs put device column x on pattern column x - 1, stored images on x itself. Both
// are what the host has always drawn, so the two hatches sit one column apart on purpose.
inline constexpr std::int32_t forwarded_column_offset = -1;

// The hatch phase: the pattern column and pattern row of the first pixel of what is walked (the
// image, or the visible part of it). Pixel i of image row k then lies on pattern column
// first_column + i and pattern row first_row - k, both taken modulo 32 through unsigned
// arithmetic, so that every int32 coordinate, and one left of INT32_MIN, is defined. The row
// mask is fetched once per row.
struct Hatch_Paint {
    struct Row {
        static constexpr bool hatched = true;
        std::uint32_t mask;
        // The pattern column of pixel 0 of the row.
        std::uint32_t origin;
    };

    // A stored image puts every pixel on its own device column and row, counted from origin,
    // the point its caller names (the image's start point, as the handlers pass it).
    static constexpr Hatch_Paint stored_at(const VX_DCI_Point& origin) noexcept {
        return {static_cast<std::uint32_t>(origin.x), static_cast<std::uint32_t>(origin.y)};
    }
    // A forwarded image puts its start point on pattern row start.y and column start.x - 1.
    static constexpr Hatch_Paint forwarded_at(const VX_DCI_Point& start) noexcept {
        return stored_at(start).cut(0, forwarded_column_offset);
    }

    // The phase of the part that begins rows image rows down and columns pixels right: every
    // pixel keeps its pattern pixel, however the image is cut.
    constexpr Hatch_Paint cut(std::int64_t rows, std::int64_t columns) const noexcept {
        return {first_column + static_cast<std::uint32_t>(columns),
                first_row - static_cast<std::uint32_t>(rows)};
    }

    Row row(std::int64_t k) const noexcept {
        return {hatch_pattern[(first_row - static_cast<std::uint32_t>(k)) & 31u], first_column};
    }

    std::uint32_t first_column;
    std::uint32_t first_row;
};

// No clip mask: nothing is suppressed, and stepping to the next row costs nothing.
struct No_Mask {
    struct Row {};
    static constexpr Row row() noexcept { return {}; }
    static constexpr void next_row() noexcept {}
};

// A 1-bit clip mask in which a set bit suppresses its pixel. It starts at the bit of device
// pixel (x, y), the first of the first row, and reaches each next device row down by the
// mask's row step.
class Clip_Mask {
public:
    struct Row {
        Bit_Pointer first;
    };

    Clip_Mask(const Mask_View& mask, std::int32_t x, std::int32_t y) noexcept
        : row_(mask.row_start(y).advanced(x)), row_step_(mask.row_step) {}

    Row row() const noexcept { return {row_}; }
    // Advancing by whole bytes keeps the bit index: only the byte moves.
    void next_row() noexcept { row_.byte += row_step_; }

private:
    Bit_Pointer row_;
    std::ptrdiff_t row_step_;
};
