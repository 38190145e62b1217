#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "pixels/pixel_policies.h"

// One image row as the row loops see it: the source pixels and what each becomes.
template <class Pixels, class Hatch_Row>
struct Source_Row {
    using Pixel = typename Pixels::Pixel;

    bool opaque(std::int64_t i) const noexcept { return pixels.opaque(source[i]); }
    Pixel output(std::int64_t i) const noexcept {
        return hatch.test(i) ? pixels.inverted(source[i]) : source[i];
    }

    const Pixels& pixels;
    const Pixel* source;
    Hatch_Row hatch;
};

// The inner loop of every writer, one pixel at a time: hands each maximal run [i0, i1) of
// pixels that are opaque and not suppressed to the target row, left to right. Opacity is
// tested first, so a mask is read only under opaque pixels. It stays as the reference that
// every faster row loop is tested against, bit for bit.
template <class Source, class Mask_Row, class Out_Row>
void walk_row_per_pixel(std::int64_t n, const Source& source, const Mask_Row& mask, Out_Row& out) {
    std::int64_t i = 0;
    while (i < n) {
        if (!source.opaque(i) || mask.suppressed(i)) {
            ++i;
            continue;
        }
        const std::int64_t i0 = i;
        do {
            ++i;
        } while (i < n && source.opaque(i) && !mask.suppressed(i));
        out.run(source, i0, i);
    }
}

// Stores each run it is handed into a row of pixels, pixel for pixel.
template <class Pixel>
struct Store_Runs {
    template <class Source>
    void run(const Source& source, std::int64_t i0, std::int64_t i1) const noexcept {
        for (std::int64_t i = i0; i < i1; ++i)
            out[i] = source.output(i);
    }
    Pixel* out;
};

// Calls f(i) for every pixel i in [first, stop) of a row that the hatch inverts: the row mask
// has two bits, so each picks every 32nd pixel.
template <class Hatch_Row, class F>
void for_each_hatch_pixel(const Hatch_Row& hatch, std::int64_t first, std::int64_t stop, F&& f) {
    if constexpr (Hatch_Row::hatched) {
        for (std::uint32_t bits = hatch.mask; bits != 0; bits &= bits - 1) {
            const auto column = static_cast<std::uint32_t>(std::countr_zero(bits));
            const std::uint32_t ahead =
                    (column - hatch.origin - static_cast<std::uint32_t>(first)) & 31u;
            for (std::int64_t i = first + ahead; i < stop; i += 32)
                f(i);
        }
    }
}

// Copies pixels [first, stop) of a row, every one opaque, to chunk, inverting those the hatch
// picks: memcpy, then the few hatch pixels. It is the reference for the vector copies.
template <class Pixels, class Hatch_Row, class Pixel>
void copy_then_patch(const Source_Row<Pixels, Hatch_Row>& source,
                     std::int64_t first,
                     std::int64_t stop,
                     Pixel* chunk) noexcept {
    // Copies, so that the stores into chunk (bytes, which may alias anything) do not make
    // every lookup reload them.
    const Pixels pixels = source.pixels;
    const Pixel* const in = source.source;
    std::memcpy(chunk, in + first, static_cast<std::size_t>(stop - first) * sizeof(Pixel));
    for_each_hatch_pixel(source.hatch, first, stop,
                         [&](std::int64_t h) { chunk[h - first] = pixels.inverted(in[h]); });
}
