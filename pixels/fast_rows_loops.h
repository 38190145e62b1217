// The vector row loops, written once and included by each vector row-loop translation unit
// (row_loops_sse2.cpp, row_loops_avx2.cpp) inside the namespace of its instruction set, after V
// (the vector operations of fast_rows_vectors.h) and the helpers of fast_rows.h. No include guard:
// it is meant to be included once per instruction set, and includes nothing itself.
//
// What the loops rely on: every vector read and store lies within the row's n pixels, and
// every mask read within its n bits. Where a row does not divide into vectors, the last
// vector ends at pixel n and overlaps the one before: storing a pixel twice is harmless,
// because each store is computed from the source and the mask, and a dropped pixel is written
// back with the value it already had.

// Lane j of the answer all ones when pixel j of the vector is transparent or suppressed (bit
// lanes - 1 - j of suppressed set).
template <class Mask_Row>
inline typename V::Vec rgb32_drop(typename V::Vec pixels, std::uint32_t suppressed) noexcept {
    typename V::Vec drop = V::equal_32(V::both(pixels, V::all_32(rgb32_alpha_bits)), V::zero());
    if constexpr (masked<Mask_Row>)
        drop = V::either(drop, V::lanes_32(suppressed));
    return drop;
}

// Pixels [at, at + V::bytes / 4) of a 32-bit row. Hatch pixels are inverted inside the vector,
// by the XOR that inverts a pixel of this format: hatch_xor[phase] on holds it for pixel at on.
template <bool Hatched, class Mask_Row>
inline void store_rgb32_vector(const VX_RGB32* in,
                               VX_RGB32* out,
                               std::int64_t at,
                               const std::uint32_t* hatch_xor,
                               std::int64_t phase,
                               std::uint32_t suppressed) noexcept {
    const typename V::Vec pixels = V::load(in + at);
    const typename V::Vec drop = rgb32_drop<Mask_Row>(pixels, suppressed);
    typename V::Vec fresh = pixels;
    if constexpr (Hatched)
        fresh = V::flip(pixels, V::load(hatch_xor + phase));
    V::store(out + at, V::select(drop, V::load(out + at), fresh));
}

// Pixels [at, at + 32) of a 32-bit row, suppressed bit 31 - j standing for pixel at + j. Where
// every one survives they are stored without reading the buffer; otherwise the group is blended
// without a branch per vector. One branch per group, not per vector: on sprite-like runs of
// transparency a vector's outcome follows the runs and a branch per vector mispredicts at every
// run end (it ran at 0.2 of memcpy against 0.4 blended), while a group survives whole in long
// opaque runs only, and scattered transparency leaves no group whole, so that the branch goes
// one way (measured no slower than blending there, 1.4 times faster on opaque rows with SSE2).
// A group of 32 is the pattern's period, so the XOR that hatches vector q of every group of a
// row is the same, flips[q].
template <bool Hatched, class Mask_Row>
inline void store_rgb32_group(const VX_RGB32* in,
                              VX_RGB32* out,
                              std::int64_t at,
                              const typename V::Vec* flips,
                              std::uint32_t suppressed) noexcept {
    constexpr std::int64_t lanes = V::bytes / 4;
    constexpr std::int64_t count = 32 / lanes;
    // The buffer row is fetched ahead whatever the group holds: a blend waits on it, and a
    // store to a line the cache holds need not fetch it.
    prefetch_ahead(in + at, out + at, 32 * 4);
    typename V::Vec fresh[count], drop[count];
    typename V::Vec any = V::zero();
    for (std::int64_t q = 0; q < count; ++q) {
        const typename V::Vec pixels = V::load(in + at + q * lanes);
        fresh[q] = pixels;
        if constexpr (Hatched)
            fresh[q] = V::flip(pixels, flips[q]);
        drop[q] = rgb32_drop<Mask_Row>(pixels, (suppressed >> (32 - lanes - q * lanes)) &
                                                       ((1u << lanes) - 1u));
        any = V::either(any, drop[q]);
    }
    if (V::none(any)) {
        for (std::int64_t q = 0; q < count; ++q)
            V::store(out + at + q * lanes, fresh[q]);
        return;
    }
    for (std::int64_t q = 0; q < count; ++q) {
        VX_RGB32* const to = out + at + q * lanes;
        V::store(to, V::select(drop[q], V::load(to), fresh[q]));
    }
}

template <class Hatch_Row, class Mask_Row>
void store_row(std::int64_t n,
               const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
               const Mask_Row& mask,
               VX_RGB32* out) noexcept {
    constexpr std::int64_t lanes = V::bytes / 4;
    constexpr bool hatched = Hatch_Row::hatched;
    const VX_RGB32* in = source.source;
    if (n < lanes) {
        store_row_per_pixel(n, source, mask, out);
        return;
    }
    // A copy: stores through out may alias anything, and would make every use reload it.
    const Hatch_Row hatch = source.hatch;
    const std::uint32_t* const hatch_xor = hatch_xor_row(hatch);
    typename V::Vec flips[static_cast<std::size_t>(32 / lanes)];
    if (hatched && n >= 32)
        for (std::int64_t q = 0; q < 32 / lanes; ++q)
            flips[q] = V::load(hatch_xor + hatch_phase(hatch, q * lanes));
    std::int64_t i = 0;
    if constexpr (masked<Mask_Row>) {
        // Sixty-four pixels to one read of the mask; none at all where it suppresses them all,
        // and the unclipped groups where it suppresses none.
        for (; i + 64 <= n; i += 64) {
            const std::uint64_t word = mask_word(mask, i);
            if (word == ~std::uint64_t{0})
                continue;
            if (word == 0) {
                store_rgb32_group<hatched, No_Mask::Row>(in, out, i, flips, 0);
                store_rgb32_group<hatched, No_Mask::Row>(in, out, i + 32, flips, 0);
            } else {
                store_rgb32_group<hatched, Mask_Row>(in, out, i, flips,
                                                     static_cast<std::uint32_t>(word >> 32));
                store_rgb32_group<hatched, Mask_Row>(in, out, i + 32, flips,
                                                     static_cast<std::uint32_t>(word));
            }
        }
    } else {
        for (; i + 32 <= n; i += 32)
            store_rgb32_group<hatched, No_Mask::Row>(in, out, i, flips, 0);
    }
    for (; i < n; i += lanes) {
        const std::int64_t at = smaller(i, n - lanes);
        store_rgb32_vector<hatched, Mask_Row>(in, out, at, hatch_xor, hatch_phase(hatch, at),
                                              suppressed_bits(mask, at, lanes));
    }
}

// Where the two hatch pixels of a group of 32 lie, counted from its first pixel, and, on
// vectors that can move bytes to lanes chosen at run time, the lanes that take their inverted
// indices (order: 0 and 1 at the two places, negative elsewhere; elsewhere: all ones but at
// the two places).
template <class Vectors = V>
struct Index8_Spots {
    std::int64_t at[2] = {};
    typename Vectors::Vec order;
    typename Vectors::Vec elsewhere;

    template <class Hatch_Row>
    void find(const Hatch_Row& hatch, std::int64_t first) noexcept {
        hatch_spots(hatch, first, at);
        if constexpr (Vectors::places_bytes) {
            order = Vectors::pair_order(at[0], at[1]);
            elsewhere = Vectors::negative_8(order);
        }
    }
};

// Pixels [at, at + 32) of an 8-bit row, in 32 / V::bytes vectors. The two hatch pixels of the
// group become their inverted indices (a table lookup, which no vector does): placed into the
// vector before the store where it can take them, patched in after it elsewhere. Where every
// pixel of the group survives the buffer is not read, as in the 32-bit groups.
template <bool Hatched, class Mask_Row, class Vectors = V>
inline void store_index8_group(std::int32_t magic_index,
                               const std::uint8_t* inverse,
                               const std::uint8_t* in,
                               std::uint8_t* out,
                               std::int64_t at,
                               typename Vectors::Vec magic,
                               typename Vectors::Vec magic_counts,
                               const Index8_Spots<Vectors>& spots,
                               std::uint32_t suppressed) noexcept {
    constexpr std::int64_t lanes = Vectors::bytes;
    constexpr auto count = static_cast<std::size_t>(32 / lanes);
    constexpr bool placed = Hatched && Vectors::places_bytes && lanes == 32;
    constexpr bool patched = Hatched && !placed;
    typename Vectors::Vec fresh[count], drop[count];
    typename Vectors::Vec any = Vectors::zero();
    for (std::size_t q = 0; q < count; ++q) {
        const std::int64_t k = static_cast<std::int64_t>(q) * lanes;
        const typename Vectors::Vec pixels = Vectors::load(in + at + k);
        fresh[q] = pixels;
        if constexpr (placed) {
            // A dropped hatch pixel is dropped by the blend below, as any other.
            const std::uint32_t pair = std::uint32_t{inverse[in[at + spots.at[0]]]} |
                                       std::uint32_t{inverse[in[at + spots.at[1]]]} << 8;
            fresh[q] = Vectors::select(spots.elsewhere, pixels,
                                       Vectors::place_pair(pair, spots.order));
        }
        drop[q] = Vectors::both(Vectors::equal_8(pixels, magic), magic_counts);
        if constexpr (masked<Mask_Row>)
            drop[q] = Vectors::either(drop[q],
                                      Vectors::lanes_8(static_cast<std::uint32_t>(
                                              (std::uint64_t{suppressed} >> (32 - lanes - k)) &
                                              ((std::uint64_t{1} << lanes) - 1u))));
        any = Vectors::either(any, drop[q]);
    }
    if (Vectors::none(any)) {
        for (std::size_t q = 0; q < count; ++q)
            Vectors::store(out + at + static_cast<std::int64_t>(q) * lanes, fresh[q]);
        if constexpr (patched)
            for (const std::int64_t spot : spots.at)
                out[at + spot] = inverse[in[at + spot]];
        return;
    }
    std::uint8_t before[2] = {};
    if constexpr (patched) {
        before[0] = out[at + spots.at[0]];
        before[1] = out[at + spots.at[1]];
    }
    for (std::size_t q = 0; q < count; ++q) {
        std::uint8_t* const to = out + at + static_cast<std::int64_t>(q) * lanes;
        Vectors::store(to, Vectors::select(drop[q], Vectors::load(to), fresh[q]));
    }
    if constexpr (patched) {
        // Without a branch: whether a hatch pixel survives is as random as the image.
        for (std::int32_t s = 0; s < 2; ++s) {
            const std::int64_t h = at + spots.at[s];
            const std::uint8_t pixel = in[h];
            // Compared as int32, as the pixel rule does: an index outside 0..255 matches none.
            bool keep = std::int32_t{pixel} != magic_index;
            if constexpr (masked<Mask_Row>)
                keep &= ((suppressed >> (31 - spots.at[s])) & 1u) == 0;
            const auto choose = static_cast<std::uint8_t>(0u - static_cast<std::uint32_t>(keep));
            out[h] = static_cast<std::uint8_t>((inverse[pixel] & choose) |
                                               (before[s] & static_cast<std::uint8_t>(~choose)));
        }
    }
}

// An indexed row of fewer than 32 pixels, too short for the groups of 32 below: two pieces
// of 16, 8 or 4 pixels, the second ending at pixel n and overlapping the first, then the row's
// hatch pixels (at most two) patched in. Rows of fewer than 4 pixels go one pixel at a time.
template <class Hatch_Row, class Mask_Row>
void store_index8_short(std::int64_t n,
                        const Source_Row<Index8_Pixels, Hatch_Row>& source,
                        const Mask_Row& mask,
                        std::uint8_t* out) noexcept {
    using S = Sse2_Vectors;
    if (n < 4) {
        store_row_per_pixel(n, source, mask, out);
        return;
    }
    const std::uint8_t* in = source.source;
    const std::int32_t magic_index = source.pixels.magic;
    const bool has_magic = magic_index >= 0 && magic_index <= 255;
    const S::Vec magic = S::all_8(static_cast<std::uint8_t>(magic_index & 0xFF));
    const S::Vec magic_counts = has_magic ? S::all_8(0xFF) : S::zero();
    // Pixel i at bit 31 - i.
    std::uint32_t suppressed = 0;
    if constexpr (masked<Mask_Row>)
        suppressed = mask_bits(mask, 0, n) << (32 - n);
    std::int64_t spots[2] = {32, 32};
    std::uint8_t before[2] = {};
    if constexpr (Hatch_Row::hatched) {
        hatch_spots(source.hatch, 0, spots);
        for (std::size_t s = 0; s < 2; ++s)
            if (spots[s] < n)
                before[s] = out[spots[s]];
    }
    const std::int64_t width = n >= 16 ? 16 : n >= 8 ? 8 : 4;
    // A row of exactly one piece is stored once: a second store of the same piece would wait
    // for the first to reach its read of the buffer.
    const std::int64_t pieces = n == width ? 1 : 2;
    for (std::int64_t piece = 0; piece < pieces; ++piece) {
        const std::int64_t at = piece == 0 ? 0 : n - width;
        const auto load = [&](const std::uint8_t* p) {
            return width == 16 ? S::load(p) : width == 8 ? S::load_8(p) : S::load_4(p);
        };
        const S::Vec pixels = load(in + at);
        S::Vec drop = S::both(S::equal_8(pixels, magic), magic_counts);
        if constexpr (masked<Mask_Row>)
            drop = S::either(drop, S::lanes_8((suppressed << at) >> 16));
        const S::Vec stored = S::select(drop, load(out + at), pixels);
        if (width == 16)
            S::store(out + at, stored);
        else if (width == 8)
            S::store_8(out + at, stored);
        else
            S::store_4(out + at, stored);
    }
    if constexpr (Hatch_Row::hatched) {
        for (std::size_t s = 0; s < 2; ++s) {
            const std::int64_t h = spots[s];
            if (h >= n)
                continue;
            const std::uint8_t pixel = in[h];
            bool keep = std::int32_t{pixel} != magic_index;
            if constexpr (masked<Mask_Row>)
                keep &= ((suppressed >> (31 - h)) & 1u) == 0;
            out[h] = keep ? source.pixels.inverse[pixel] : before[s];
        }
    }
}

// Sixty-four pixels of an indexed row that no mask clips. Where all of them survive the
// buffer is not read; the branch pays even on random transparency, since an indexed vector
// holds many pixels (measured), and a hatched row takes it too, its hatch pixels placed into
// the vectors before the store (only on vectors that can place bytes).
template <bool Hatched = false, class Vectors = V>
inline void store_index8_unclipped_64(const std::uint8_t* in,
                                      std::uint8_t* out,
                                      typename Vectors::Vec magic,
                                      typename Vectors::Vec magic_counts,
                                      const std::uint8_t* inverse = nullptr,
                                      const Index8_Spots<Vectors>* spots = nullptr) noexcept {
    constexpr auto count = static_cast<std::size_t>(64 / Vectors::bytes);
    static_assert(!Hatched || (Vectors::places_bytes && Vectors::bytes == 32));
    typename Vectors::Vec pixels[count], drop[count];
    typename Vectors::Vec any = Vectors::zero();
    for (std::size_t q = 0; q < count; ++q) {
        pixels[q] = Vectors::load(in + static_cast<std::int64_t>(q) * Vectors::bytes);
        drop[q] = Vectors::both(Vectors::equal_8(pixels[q], magic), magic_counts);
        any = Vectors::either(any, drop[q]);
    }
    typename Vectors::Vec fresh[count];
    for (std::size_t q = 0; q < count; ++q) {
        fresh[q] = pixels[q];
        if constexpr (Hatched) {
            // A dropped hatch pixel is dropped by the blend below, as any other.
            const std::uint8_t* const group = in + static_cast<std::int64_t>(q) * 32;
            const std::uint32_t pair = std::uint32_t{inverse[group[spots->at[0]]]} |
                                       std::uint32_t{inverse[group[spots->at[1]]]} << 8;
            fresh[q] = Vectors::select(spots->elsewhere, pixels[q],
                                       Vectors::place_pair(pair, spots->order));
        }
    }
    if (Vectors::none(any)) {
        for (std::size_t q = 0; q < count; ++q)
            Vectors::store(out + static_cast<std::int64_t>(q) * Vectors::bytes, fresh[q]);
        return;
    }
    for (std::size_t q = 0; q < count; ++q) {
        std::uint8_t* const at = out + static_cast<std::int64_t>(q) * Vectors::bytes;
        Vectors::store(at, Vectors::select(drop[q], Vectors::load(at), fresh[q]));
    }
}

template <class Hatch_Row, class Mask_Row>
void store_row(std::int64_t n,
               const Source_Row<Index8_Pixels, Hatch_Row>& source,
               const Mask_Row& mask,
               std::uint8_t* out) noexcept {
    constexpr bool hatched = Hatch_Row::hatched;
    if (n < 32) {
        store_index8_short(n, source, mask, out);
        return;
    }
    // Held in locals: stores through the byte pointer out could otherwise alias the policy,
    // and every store would reload them.
    const std::uint8_t* in = source.source;
    const std::int32_t magic_index = source.pixels.magic;
    const std::uint8_t* inverse = source.pixels.inverse;
    // A magic index outside 0..255 leaves every pixel opaque.
    const bool has_magic = magic_index >= 0 && magic_index <= 255;
    const typename V::Vec magic = V::all_8(static_cast<std::uint8_t>(magic_index & 0xFF));
    const typename V::Vec magic_counts = has_magic ? V::all_8(0xFF) : V::zero();
    Index8_Spots<> spots;
    if constexpr (hatched)
        spots.find(source.hatch, 0);
    std::int64_t i = 0;
    if constexpr (masked<Mask_Row>) {
        for (; i + 64 <= n; i += 64) {
            const std::uint64_t word = mask_word(mask, i);
            if (word == ~std::uint64_t{0})
                continue;
            if (word == 0 && (!hatched || V::places_bytes)) {
                store_index8_unclipped_64<hatched && V::places_bytes>(
                        in + i, out + i, magic, magic_counts, inverse, &spots);
                continue;
            }
            for (std::int64_t g = 0; g < 64; g += 32) {
                const auto bits = static_cast<std::uint32_t>(word >> (32 - g));
                if (bits == 0)
                    store_index8_group<hatched, No_Mask::Row>(magic_index, inverse, in, out, i + g,
                                                              magic, magic_counts, spots, 0);
                else
                    store_index8_group<hatched, Mask_Row>(magic_index, inverse, in, out, i + g,
                                                          magic, magic_counts, spots, bits);
            }
        }
    }
    if constexpr ((!hatched || V::places_bytes) && !masked<Mask_Row>)
        for (; i + 64 <= n; i += 64)
            store_index8_unclipped_64<hatched && V::places_bytes>(in + i, out + i, magic,
                                                                  magic_counts, inverse, &spots);
    for (; i + 32 <= n; i += 32)
        store_index8_group<hatched, Mask_Row>(magic_index, inverse, in, out, i, magic, magic_counts,
                                              spots, suppressed_bits(mask, i, 32));
    if (i < n) {
        const std::int64_t at = n - 32;
        if constexpr (hatched)
            spots.find(source.hatch, at);
        store_index8_group<hatched, Mask_Row>(magic_index, inverse, in, out, at, magic,
                                              magic_counts, spots, suppressed_bits(mask, at, 32));
    }
}

// Bit j of the answer set when pixel j of the vector at at is transparent.
inline std::uint32_t transparent_lanes(const Index8_Pixels& pixels,
                                       const std::uint8_t* at) noexcept {
    return V::byte_signs(
            V::equal_8(V::load(at), V::all_8(static_cast<std::uint8_t>(pixels.magic & 0xFF))));
}
inline std::uint32_t transparent_lanes(const Rgb32_Pixels&, const VX_RGB32* at) noexcept {
    return V::lane_signs_32(
            V::equal_32(V::both(V::load(at), V::all_32(rgb32_alpha_bits)), V::zero()));
}

// Bit i % 64 of bits[i / 64] set when pixel i of the row's n is opaque, for the ceil(n / 64)
// words the row fills; the bits past n are clear. An indexed row whose magic index lies outside
// 0..255 is opaque throughout, as in the per-pixel loop: the vector compare sees only the
// index's low byte, which must not make a pixel transparent.
template <class Pixels>
void opaque_bits(std::int64_t n,
                 const Source_Row<Pixels, Plain_Paint::Row>& source,
                 std::uint64_t* bits) noexcept {
    constexpr auto size = static_cast<std::int64_t>(sizeof(*source.source));
    constexpr std::int64_t lanes = V::bytes / size;
    static_assert(64 % lanes == 0);
    if constexpr (std::is_same_v<Pixels, Index8_Pixels>) {
        if (source.pixels.magic < 0 || source.pixels.magic > 255) {
            for (std::int64_t i = 0; i < n; i += 64)
                bits[i >> 6] = n - i >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - i)) - 1u;
            return;
        }
    }
    if (n < lanes) {
        std::uint64_t word = 0;
        for (std::int64_t i = 0; i < n; ++i)
            word |= std::uint64_t{opaque(source, i)} << i;
        if (n > 0)
            bits[0] = word;
        return;
    }
    std::int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t word = 0;
        for (std::int64_t k = 0; k < 64; k += lanes)
            word |= std::uint64_t{transparent_lanes(source.pixels, source.source + i + k)} << k;
        bits[i >> 6] = ~word;
    }
    if (i == n)
        return;
    // The rest, fewer than 64 pixels, in whole vectors and one last vector ending at pixel n
    // whose lanes already looked at are shifted out.
    std::uint64_t word = 0;
    std::int64_t k = 0;
    for (; i + k + lanes <= n; k += lanes)
        word |= std::uint64_t{transparent_lanes(source.pixels, source.source + i + k)} << k;
    const std::int64_t left = n - i - k;
    if (left > 0)
        word |= (std::uint64_t{transparent_lanes(source.pixels, source.source + n - lanes)} >>
                 (lanes - left))
                << k;
    bits[i >> 6] = ~word & ((std::uint64_t{1} << (k + left)) - 1u);
}

// Pixels [first, stop) of a row, every one opaque, copied to chunk with the hatch pixels
// inverted, a vector at a time; the last vector may overlap the one before. Runs shorter than
// a vector take copy_then_patch, as do 8-bit runs where bytes cannot be placed.
template <class Hatch_Row, class Vectors = V>
void copy_hatched_run(const Source_Row<Rgb32_Pixels, Hatch_Row>& source,
                      std::int64_t first,
                      std::int64_t stop,
                      VX_RGB32* chunk) noexcept {
    constexpr std::int64_t lanes = Vectors::bytes / 4;
    constexpr std::uint32_t lane_bits = (1u << lanes) - 1u;
    const std::int64_t count = stop - first;
    if (count < lanes) {
        copy_then_patch(source, first, stop, chunk);
        return;
    }
    const VX_RGB32* in = source.source + first;
    // Bit p set when pixel first + p + 32 m is a hatch pixel.
    const std::uint32_t picks =
            rotated_right(source.hatch.mask,
                          static_cast<std::int64_t>(
                                  (source.hatch.origin + static_cast<std::uint32_t>(first)) & 31u));
    const typename Vectors::Vec inverting = Vectors::all_32(rgb32_inverting);
    typename Vectors::Vec flips[static_cast<std::size_t>(32 / lanes)];
    for (std::int64_t q = 0; q < 32 / lanes; ++q)
        flips[q] = Vectors::both(
                Vectors::lanes_32_low_first(rotated_right(picks, q * lanes) & lane_bits),
                inverting);
    std::int64_t j = 0;
    for (; j + 32 <= count; j += 32)
        for (std::int64_t q = 0; q < 32 / lanes; ++q)
            Vectors::store(chunk + j + q * lanes,
                           Vectors::flip(Vectors::load(in + j + q * lanes), flips[q]));
    for (; j < count; j += lanes) {
        const std::int64_t at = smaller(j, count - lanes);
        const typename Vectors::Vec flip = Vectors::both(
                Vectors::lanes_32_low_first(rotated_right(picks, at) & lane_bits), inverting);
        Vectors::store(chunk + at, Vectors::flip(Vectors::load(in + at), flip));
    }
}

template <class Hatch_Row, class Vectors = V>
void copy_hatched_run(const Source_Row<Index8_Pixels, Hatch_Row>& source,
                      std::int64_t first,
                      std::int64_t stop,
                      std::uint8_t* chunk) noexcept {
    const std::int64_t count = stop - first;
    if constexpr (!Vectors::places_bytes || Vectors::bytes != 32) {
        copy_then_patch(source, first, stop, chunk);
    } else if (count < 32) {
        copy_then_patch(source, first, stop, chunk);
    } else {
        const std::uint8_t* in = source.source + first;
        const std::uint8_t* inverse = source.pixels.inverse;
        Index8_Spots<Vectors> spots;
        spots.find(source.hatch, first);
        std::int64_t j = 0;
        for (;; j += 32) {
            if (j + 32 > count) {
                // The last group ends at the run's end; its hatch pixels lie elsewhere.
                j = count - 32;
                spots.find(source.hatch, first + j);
            }
            const std::uint32_t pair = std::uint32_t{inverse[in[j + spots.at[0]]]} |
                                       std::uint32_t{inverse[in[j + spots.at[1]]]} << 8;
            Vectors::store(chunk + j, Vectors::select(spots.elsewhere, Vectors::load(in + j),
                                                      Vectors::place_pair(pair, spots.order)));
            if (j + 32 == count)
                break;
        }
    }
}

// The table entries of this unit's instruction set, for each pixel format.
template <class Pixels>
constexpr Format_Row_Loops<Pixels> vector_loops = {
        &store_row<Plain_Paint::Row, No_Mask::Row>,
        &store_row<Hatch_Paint::Row, No_Mask::Row>,
        &store_row<Plain_Paint::Row, Clip_Mask::Row>,
        &store_row<Hatch_Paint::Row, Clip_Mask::Row>,
        &opaque_bits<Pixels>,
        &copy_hatched_run<Hatch_Paint::Row>,
};
