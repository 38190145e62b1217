// The per-pixel row loops: the walk of each writer's definition, one pixel at a time.
//
// Built for the baseline, as the rest of the module is, but in a namespace of its own all the
// same, as every row-loop unit is (tests/weak_symbols_check.cmake says why).
#include <bit>
#include <cstdint>
#include <cstring>

#include "pixels/row_loops.h"
#include "pixels/source_row.h"

namespace reference {

// clang-format off
#include "pixels/row_loops_rules.inc"
// clang-format on

template <class Pixels, class Hatch_Row, class Mask_Row>
void store_per_pixel(std::int64_t n,
                     const Source_Row<Pixels, Hatch_Row>& source,
                     const Mask_Row& mask,
                     typename Pixels::Pixel* out) noexcept {
    Store_Runs<typename Pixels::Pixel> runs{out};
    walk_row_per_pixel(n, source, mask, runs);
}

template <class Pixels>
void opaque_bits_per_pixel(std::int64_t n,
                           const Source_Row<Pixels, Plain_Paint::Row>& source,
                           std::uint64_t* bits) noexcept {
    for (std::int64_t w = 0; w * 64 < n; ++w)
        bits[w] = 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (opaque(source, i))
            bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

template <class Pixels>
constexpr Format_Row_Loops<Pixels> per_pixel_loops = {
        &store_per_pixel<Pixels, Plain_Paint::Row, No_Mask::Row>,
        &store_per_pixel<Pixels, Hatch_Paint::Row, No_Mask::Row>,
        &store_per_pixel<Pixels, Plain_Paint::Row, Clip_Mask::Row>,
        &store_per_pixel<Pixels, Hatch_Paint::Row, Clip_Mask::Row>,
        &opaque_bits_per_pixel<Pixels>,
        &copy_then_patch<Pixels, Hatch_Paint::Row, typename Pixels::Pixel>,
        nullptr,
};

} // namespace reference

constinit const Row_Loops reference_row_loops = {"reference",
                                                 reference::per_pixel_loops<Rgb32_Pixels>,
                                                 reference::per_pixel_loops<Index8_Pixels>};
