// What each pixel of a row becomes, and the per-pixel row walk that every faster loop is tested
// against. Included inside the namespace of each unit that runs row loops (one per instruction
// set, see row_loops_sse2.cpp), after the standard headers and pixels/source_row.h, so that
// every unit compiles its own copy under its own names. No include guard and no includes of
// its own.
//
// Why a copy per unit: an inline function or a template instantiation that two units both
// compile is one weak symbol, and the linker keeps one of the copies for every caller, maybe
// the one built with AVX2 for a caller on a processor without it. So a row-loop unit touches
// the row types it shares with the rest of the module (the pixel policies, the hatch and mask
// rows, Source_Row) only through their data, and calls no function template of the standard
// library; the bit helpers below stand in for std::countr_zero, std::rotr and std::min. The
// weak-symbol check of the test suite fails when a shared name slips into a unit's object.

// A 32-bit pixel is transparent when its alpha is 0, whatever its colour bytes; inverting
// complements the colour bytes and keeps the alpha.
constexpr bool opaque(const Rgb32_Pixels&, const VX_RGB32& p) noexcept {
    return p.alpha != 0;
}
constexpr VX_RGB32 inverted(const Rgb32_Pixels&, const VX_RGB32& p) noexcept {
    return {static_cast<std::uint8_t>(~p.red), static_cast<std::uint8_t>(~p.green),
            static_cast<std::uint8_t>(~p.blue), p.alpha};
}

// An indexed pixel is transparent when it equals the magic colour index, compared as int32, so
// that an index outside 0..255 leaves every pixel opaque. Its inversion is the palette index
// nearest to the complement of its colour, looked up in the inverse index.
constexpr bool opaque(const Index8_Pixels& pixels, std::uint8_t p) noexcept {
    return std::int32_t{p} != pixels.magic;
}
constexpr std::uint8_t inverted(const Index8_Pixels& pixels, std::uint8_t p) noexcept {
    return pixels.inverse[p];
}

// Whether pixel i of a row is a hatch pixel: one whose pattern column, origin + i taken modulo
// 32 through unsigned arithmetic, is a set bit of the row mask.
constexpr bool hatched(const Plain_Paint::Row&, std::int64_t) noexcept {
    return false;
}
constexpr bool hatched(const Hatch_Paint::Row& hatch, std::int64_t i) noexcept {
    return ((hatch.mask >> ((hatch.origin + static_cast<std::uint32_t>(i)) & 31u)) & 1u) != 0;
}

// Whether the mask suppresses pixel i of a row: the bit i bits after the row's first, read from
// its byte under 0x80 >> bit index.
constexpr bool suppressed(const No_Mask::Row&, std::int64_t) noexcept {
    return false;
}
constexpr bool suppressed(const Clip_Mask::Row& mask, std::int64_t i) noexcept {
    const std::int64_t t = mask.first.bit + i;
    return (mask.first.byte[t >> 3] & (0x80u >> (t & 7))) != 0;
}

template <class Pixels, class Hatch_Row>
constexpr bool opaque(const Source_Row<Pixels, Hatch_Row>& row, std::int64_t i) noexcept {
    return opaque(row.pixels, row.source[i]);
}
// What pixel i of a row stores when it survives.
template <class Pixels, class Hatch_Row>
constexpr typename Pixels::Pixel output(const Source_Row<Pixels, Hatch_Row>& row,
                                        std::int64_t i) noexcept {
    return hatched(row.hatch, i) ? inverted(row.pixels, row.source[i]) : row.source[i];
}

// The bit helpers. lowest_bit(0) is undefined, as __builtin_ctz is; callers pass masks with a
// bit set.
constexpr std::int64_t lowest_bit(std::uint32_t bits) noexcept {
    return __builtin_ctz(bits);
}
constexpr std::uint32_t rotated_right(std::uint32_t bits, std::int64_t by) noexcept {
    const auto s = static_cast<std::uint32_t>(by) & 31u;
    return (bits >> s) | (bits << ((32u - s) & 31u));
}
constexpr std::int64_t smaller(std::int64_t a, std::int64_t b) noexcept {
    return b < a ? b : a;
}

// The inner loop of every writer, one pixel at a time: hands each maximal run [i0, i1) of
// pixels that are opaque and not suppressed to the target row, left to right. Opacity is
// tested first, so a mask is read only under opaque pixels.
template <class Source, class Mask_Row, class Out_Row>
void walk_row_per_pixel(std::int64_t n, const Source& source, const Mask_Row& mask, Out_Row& out) {
    std::int64_t i = 0;
    while (i < n) {
        if (!opaque(source, i) || suppressed(mask, i)) {
            ++i;
            continue;
        }
        const std::int64_t i0 = i;
        do {
            ++i;
        } while (i < n && opaque(source, i) && !suppressed(mask, i));
        out.run(source, i0, i);
    }
}

// Stores each run it is handed into a row of pixels, pixel for pixel.
template <class Pixel>
struct Store_Runs {
    template <class Source>
    void run(const Source& source, std::int64_t i0, std::int64_t i1) const noexcept {
        for (std::int64_t i = i0; i < i1; ++i)
            out[i] = output(source, i);
    }
    Pixel* out;
};

// Calls f(i) for every pixel i in [first, stop) of a row that the hatch inverts: the row mask
// has two bits, so each picks every 32nd pixel.
template <class Hatch_Row, class F>
void for_each_hatch_pixel(const Hatch_Row& hatch, std::int64_t first, std::int64_t stop, F&& f) {
    if constexpr (Hatch_Row::hatched) {
        for (std::uint32_t bits = hatch.mask; bits != 0; bits &= bits - 1) {
            const auto column = static_cast<std::uint32_t>(lowest_bit(bits));
            const std::uint32_t ahead =
                    (column - hatch.origin - static_cast<std::uint32_t>(first)) & 31u;
            for (std::int64_t i = first + ahead; i < stop; i += 32)
                f(i);
        }
    }
}

// Copies pixels [first, stop) of a row, every one opaque, to chunk, inverting those the hatch
// picks: memcpy, then the few hatch pixels. It is the reference for the vector copies, and what
// runs too short for a vector take.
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
                         [&](std::int64_t h) { chunk[h - first] = inverted(pixels, in[h]); });
}
