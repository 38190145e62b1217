#pragma once

#include <cstddef>
#include <cstdint>

#include "host/contract/vx_types.h"

#include "pixels/hatch_pattern.h"

// The policies that image_walk.h combines into the writers. Each carries one thing that varies
// between writers and nothing else: what a pixel is and when it is opaque (Index8_Pixels,
// Rgb32_Pixels), whether and where the hatch falls (Plain_Paint, Hatch_Paint), which pixels a
// clip mask suppresses (No_Mask) and where surviving pixels go (the targets in image_walk.h).
// The plain, unmasked combinations fold their tests to constant false, leaving the copy loop.

// Source rows of an image: row k begins k x row_bytes bytes after row 0. The offset is taken
// in pointer-sized arithmetic, so that tall images of wide rows do not wrap a 32-bit product,
// and a negative row_bytes (rows stored upwards) steps back through memory.
template <class Pixel>
class Source_Rows {
public:
    Source_Rows(const Pixel* pixels, std::int32_t row_bytes) noexcept
        : base_(reinterpret_cast<const std::uint8_t*>(pixels)), row_bytes_(row_bytes) {}

    const Pixel* row(std::int64_t k) const noexcept {
        return reinterpret_cast<const Pixel*>(base_ + static_cast<std::ptrdiff_t>(k) * row_bytes_);
    }

private:
    const std::uint8_t* base_;
    std::ptrdiff_t row_bytes_;
};

// 8-bit palette indices. A pixel is transparent when it equals the magic colour index,
// compared as int32, so that an index outside 0..255 leaves every pixel opaque. An inverted
// pixel is the palette index nearest to the complement of its colour.
struct Index8_Pixels : Source_Rows<std::uint8_t> {
    using Pixel = std::uint8_t;

    Index8_Pixels(const std::uint8_t* pixels,
                  std::int32_t row_bytes,
                  std::int32_t magic_color_index,
                  const std::uint8_t* inverse_index) noexcept
        : Source_Rows(pixels, row_bytes), magic(magic_color_index), inverse(inverse_index) {}

    bool opaque(Pixel p) const noexcept { return std::int32_t{p} != magic; }
    Pixel inverted(Pixel p) const noexcept { return inverse[p]; }

    std::int32_t magic;
    const std::uint8_t* inverse;
};

// 32-bit pixels, alpha in byte 3 whatever packing the call carries. A pixel is transparent
// when its alpha is 0, whatever its colour bytes; inverting complements the colour bytes and
// keeps the alpha.
struct Rgb32_Pixels : Source_Rows<VX_RGB32> {
    using Pixel = VX_RGB32;

    Rgb32_Pixels(const VX_RGB32* pixels, std::int32_t row_bytes) noexcept
        : Source_Rows(pixels, row_bytes) {}

    static bool opaque(const Pixel& p) noexcept { return p.alpha != 0; }
    static Pixel inverted(const Pixel& p) noexcept {
        return {static_cast<std::uint8_t>(~p.red), static_cast<std::uint8_t>(~p.green),
                static_cast<std::uint8_t>(~p.blue), p.alpha};
    }
};

// No hatch: no pixel of any row is inverted.
struct Plain_Paint {
    struct Row {
        static constexpr bool hatched = false;
        static constexpr bool test(std::int64_t) noexcept { return false; }
    };
    static constexpr Row row(std::int32_t) noexcept { return {}; }
};

// The hatch pattern, with pixel i of a row at pattern column origin + i. The row mask is
// fetched once per row; the column is taken modulo 32 through unsigned arithmetic.
struct Hatch_Paint {
    struct Row {
        static constexpr bool hatched = true;
        bool test(std::int64_t i) const noexcept {
            return hatch_bit(mask, origin + static_cast<std::uint32_t>(i));
        }
        std::uint32_t mask;
        std::uint32_t origin;
    };

    // origin is the pattern column of pixel 0 of every row.
    explicit Hatch_Paint(std::uint32_t column_origin) noexcept : origin(column_origin) {}
    Row row(std::int32_t y) const noexcept { return {hatch_row_mask(y), origin}; }

    std::uint32_t origin;
};

// No clip mask: nothing is suppressed, and stepping to the next row costs nothing.
struct No_Mask {
    struct Row {
        static constexpr bool suppressed(std::int64_t) noexcept { return false; }
    };
    static constexpr Row row() noexcept { return {}; }
    static constexpr void next_row() noexcept {}
};
