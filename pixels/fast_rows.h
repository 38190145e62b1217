// What the vector row loops of fast_rows_loops.h share, whatever the vector width. Included by
// each vector row-loop translation unit inside the namespace of its instruction set, after the
// standard and policy headers and pixels/row_loop_rules.h, so that every function here is built
// with that unit's instruction set under that unit's names. No include guard and no includes of
// its own.
//
// How the loops work:
//  - Into the colour buffer, rows go in groups of 32 pixels (64 for unclipped indexed rows). A
//    group in which every pixel survives is stored without reading the buffer; a mixed one is
//    blended into the buffer row without a branch per vector, since runs of transparency defeat
//    such a branch. On a hatched row the hatch pixels, two columns in 32, sit at places that
//    follow from the row mask and the column origin alone: 32-bit ones are inverted inside the
//    vector by a constant XOR table of the pattern row, 8-bit ones (a table lookup) are looked
//    up two per 32 pixels and moved into the vector by a byte shuffle (AVX2) or patched in
//    after it (SSE2, which has no such shuffle). The mask is read 64 bits at a time: a word
//    that suppresses every pixel is skipped in one step, since suppressed pixels come in long
//    stretches and a clipped image then costs about what its visible part does, and a word that
//    suppresses none takes the unmasked loop. A dropped pixel is written back with the value it
//    had, which nothing on this thread can see.
//  - For forwarding, the opacity of a row is gathered into bit words a vector at a time, and
//    hatched runs are copied into the scratch row a vector at a time.
//
// The loops store exactly what walk_row_per_pixel stores, or report exactly its opacity. They
// read the source and the buffer row only within the row's n pixels, and the mask only within
// the row's n bits.

template <class Mask_Row>
constexpr bool masked = !std::is_same_v<Mask_Row, No_Mask::Row>;

// The w bits (w <= 32) of a mask row from pixel i on, the first in the top position of the
// answer. Only the bytes that hold those bits are read.
inline std::uint32_t mask_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int64_t w) {
    const std::int64_t t = mask.first.bit + i;
    const std::uint8_t* byte = mask.first.byte + (t >> 3);
    const std::int64_t offset = t & 7;
    const std::int64_t bytes = (offset + w + 7) >> 3;
    std::uint64_t window = 0;
    for (std::int64_t b = 0; b < 5; ++b)
        window = (window << 8) | (b < bytes ? byte[b] : 0u);
    return static_cast<std::uint32_t>((window >> (40 - offset - w)) &
                                      ((std::uint64_t{1} << w) - 1u));
}

// Set bits of w suppressed pixels from pixel i on; none without a mask.
inline std::uint32_t suppressed_bits(const No_Mask::Row&, std::int64_t, std::int64_t) {
    return 0;
}
inline std::uint32_t suppressed_bits(const Clip_Mask::Row& mask, std::int64_t i, std::int64_t w) {
    return mask_bits(mask, i, w);
}

// The 64 bits of pixels i to i + 63, all within the row, pixel i in the top bit. The ninth
// byte is read only when the bits straddle it.
inline std::uint64_t mask_word(const Clip_Mask::Row& mask, std::int64_t i) {
    const std::int64_t t = mask.first.bit + i;
    const std::uint8_t* byte = mask.first.byte + (t >> 3);
    const std::int64_t offset = t & 7;
    std::uint64_t word;
    std::memcpy(&word, byte, sizeof word);
    // Mask bytes run most significant bit first, so the first byte belongs on top.
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    if (offset != 0)
        word = (word << offset) | (std::uint64_t{byte[8]} >> (8 - offset));
    return word;
}

// Asks for the cache lines of the source and the buffer row that lie the given bytes ahead of
// in and out (one line of each). Rows are walked bottom-up, a few kilobytes each, and the
// processor's own prefetch learns each row too late for the blend's read of the buffer. The
// addresses are only hints: one past a row's end fetches what it may and faults nowhere.
inline void prefetch_ahead(const void* in, const void* out, std::int64_t span) noexcept {
    constexpr std::uintptr_t distance = 512;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(in) + distance;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(out) + distance;
    for (std::uintptr_t b = 0; b < static_cast<std::uintptr_t>(span); b += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(from + b), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(to + b), _MM_HINT_T0);
    }
}

// The per-pixel loop, storing straight into the row: what rows too short for a vector take.
template <class Pixels, class Hatch_Row, class Mask_Row, class Pixel>
void store_row_per_pixel(std::int64_t n,
                         const Source_Row<Pixels, Hatch_Row>& source,
                         const Mask_Row& mask,
                         Pixel* out) noexcept {
    for (std::int64_t i = 0; i < n; ++i)
        if (opaque(source, i) && !suppressed(mask, i))
            out[i] = output(source, i);
}

inline constexpr std::uint32_t rgb32_alpha_bits = 0xFF000000u;

// The XOR that inverts a 32-bit pixel: its colour bytes, not its alpha.
inline constexpr std::uint32_t rgb32_inverting =
        std::bit_cast<std::uint32_t>(VX_RGB32{0xFF, 0xFF, 0xFF, 0x00});

// Pattern rows r and 31 - r are the same row mask, the one whose lower bit is r or 31 - r,
// whichever is less: sixteen masks in all, told apart by their lowest set bit.
inline constexpr bool masks_told_by_lowest_bit = [] {
    for (const std::uint32_t row : hatch_pattern)
        if (std::popcount(row) != 2 || std::countr_zero(row) >= 16 ||
            hatch_pattern[static_cast<std::size_t>(std::countr_zero(row))] != row)
            return false;
    return true;
}();
static_assert(masks_told_by_lowest_bit);

// Per row mask, the XOR that inverts each 32-bit pixel of pattern column c, for c from 0 to
// 39: the entries past 32 repeat the first ones, so that a vector may start at any phase. Made
// once at compile time, so that no hatched row fills a table of its own.
inline constexpr std::int64_t hatch_xor_entries = 40;
struct Hatch_Xor_Tables {
    alignas(32) std::uint32_t rows[16][hatch_xor_entries];
};
inline constexpr Hatch_Xor_Tables hatch_xor_tables = [] {
    Hatch_Xor_Tables tables{};
    for (std::size_t r = 0; r < 16; ++r)
        for (std::size_t c = 0; c < hatch_xor_entries; ++c)
            tables.rows[r][c] = hatch_bit(hatch_pattern[r], static_cast<std::uint32_t>(c))
                                        ? rgb32_inverting
                                        : 0u;
    return tables;
}();

// The XOR table of a hatch row; entry (origin + i) & 31 on belongs to pixel i. Rows are only
// ever pattern rows, which the table covers.
template <class Hatch_Row>
const std::uint32_t* hatch_xor_row(const Hatch_Row& hatch) noexcept {
    if constexpr (Hatch_Row::hatched)
        return hatch_xor_tables.rows[lowest_bit(hatch.mask) & 15];
    else
        return nullptr;
}

template <class Hatch_Row>
std::int64_t hatch_phase(const Hatch_Row& hatch, std::int64_t i) noexcept {
    if constexpr (Hatch_Row::hatched)
        return static_cast<std::int64_t>((hatch.origin + static_cast<std::uint32_t>(i)) & 31u);
    else
        return 0;
}

// Where the two hatch pixels of the group of 32 from pixel at on lie, counted from at.
template <class Hatch_Row>
void hatch_spots(const Hatch_Row& hatch, std::int64_t at, std::int64_t (&spots)[2]) {
    std::uint32_t bits = hatch.mask;
    for (std::int64_t& spot : spots) {
        const auto column = static_cast<std::uint32_t>(lowest_bit(bits));
        bits &= bits - 1;
        spot = (column - hatch.origin - static_cast<std::uint32_t>(at)) & 31u;
    }
}
