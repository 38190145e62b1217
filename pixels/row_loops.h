#pragma once

#include <cstdint>
#include <type_traits>

#include "pixels/pixel_policies.h"
#include "pixels/source_row.h"

// The row loops of one pixel format, as data: one entry per kind of row a writer walks. Every
// table holds the same entries, and every entry of every table stores exactly what the per-pixel
// loop stores, or reports exactly what it finds; only their speed differs.
template <class Pixels>
struct Format_Row_Loops {
    using Pixel = typename Pixels::Pixel;

    // Stores the n pixels of source that are opaque and that mask leaves visible into out.
    template <class Hatch_Row, class Mask_Row>
    using Store = void (*)(std::int64_t n,
                           const Source_Row<Pixels, Hatch_Row>& source,
                           const Mask_Row& mask,
                           Pixel* out) noexcept;
    // Sets bit i % 64 of bits[i / 64] when pixel i of the row's n is opaque, for the
    // ceil(n / 64) words the row fills, and clears the bits past n. Every magic index an
    // indexed row may carry gets the per-pixel answer: outside 0..255 every pixel is opaque.
    using Opaque_Bits = void (*)(std::int64_t n,
                                 const Source_Row<Pixels, Plain_Paint::Row>& source,
                                 std::uint64_t* bits) noexcept;
    // Copies pixels [first, stop) of source, every one opaque, to chunk, the hatch pixels
    // inverted.
    using Copy_Hatched = void (*)(const Source_Row<Pixels, Hatch_Paint::Row>& source,
                                  std::int64_t first,
                                  std::int64_t stop,
                                  Pixel* chunk) noexcept;

    Store<Plain_Paint::Row, No_Mask::Row> store;
    Store<Hatch_Paint::Row, No_Mask::Row> store_hatched;
    Store<Plain_Paint::Row, Clip_Mask::Row> store_masked;
    Store<Hatch_Paint::Row, Clip_Mask::Row> store_masked_hatched;
    Opaque_Bits opaque_bits;
    Copy_Hatched copy_hatched;
    // The same loops for images that fill the cache (rows_bypass_cache), whose whole vectors
    // go straight to memory: storing the same bytes, aligned as such stores need. Null where
    // the table has none; those images then take these loops.
    const Format_Row_Loops* streaming;
    // Called once after the last row an image stored with these loops, before the writer
    // returns: null where nothing is needed. Loops whose stores are weakly ordered order them
    // here, once per image rather than once per row, which on rows of a few kilobytes costs
    // as much as the stores (bench/README.md).
    void (*finish)() noexcept = nullptr;

    void finish_image() const noexcept {
        if (finish != nullptr)
            finish();
    }

    // The loops for an image whose source and buffer fill the cache when fills_cache.
    const Format_Row_Loops& for_image(bool fills_cache) const noexcept {
        return fills_cache && streaming != nullptr ? *streaming : *this;
    }

    // The store entry for rows of this paint and clip. Spelled out, so that a writer gets its
    // own entry or fails to compile, and never another loop that happens to accept its rows.
    template <class Hatch_Row, class Mask_Row>
    Store<Hatch_Row, Mask_Row> store_for() const noexcept {
        constexpr bool hatched = std::is_same_v<Hatch_Row, Hatch_Paint::Row>;
        constexpr bool clipped = std::is_same_v<Mask_Row, Clip_Mask::Row>;
        static_assert(hatched || std::is_same_v<Hatch_Row, Plain_Paint::Row>);
        static_assert(clipped || std::is_same_v<Mask_Row, No_Mask::Row>);
        if constexpr (hatched && clipped)
            return store_masked_hatched;
        else if constexpr (hatched)
            return store_hatched;
        else if constexpr (clipped)
            return store_masked;
        else
            return store;
    }
};

// One instruction set's row loops for both pixel formats.
struct Row_Loops {
    const char* name;
    Format_Row_Loops<Rgb32_Pixels> rgb32;
    Format_Row_Loops<Index8_Pixels> index8;

    template <class Pixels>
    const Format_Row_Loops<Pixels>& of() const noexcept {
        if constexpr (std::is_same_v<Pixels, Rgb32_Pixels>)
            return rgb32;
        else
            return index8;
    }
};

// The per-pixel loops: every writer's definition, and the reference the others are tested
// against. They serve on processors without the vector loops.
extern const Row_Loops reference_row_loops;
#if defined(__x86_64__)
// 16-byte vectors: what every x86-64 runs.
extern const Row_Loops sse2_row_loops;
// 32-byte vectors, only for processors (and systems) that run AVX2.
extern const Row_Loops avx2_row_loops;
// 64-byte vectors and mask registers, only for processors that run AVX-512 F and BW: the
// first with VBMI's byte permute for indexed hatch pixels, the second without it.
extern const Row_Loops avx512_row_loops;
extern const Row_Loops avx512_without_vbmi_row_loops;
#endif

// The table the writers use, chosen at the first call from what the processor runs (AVX-512,
// then AVX2, then SSE2, then the per-pixel loops) unless a test or a benchmark chose one before. A
// writer reads it once per call.
const Row_Loops& row_loops() noexcept;

// Whether rows of width pixels of pixel_bytes each, read from a source and stored into a
// buffer, fill the last-level cache the processor reports (source and buffer together at least
// its size), so that their stores had best bypass it where they can: in a cache of 32 MiB a
// 1920 x 1080 window of 32-bit pixels stays, a 4096 x 4096 one of indexed pixels does not.
// False where the processor reports no cache size.
bool rows_bypass_cache(std::int64_t width, std::int64_t rows, std::int64_t pixel_bytes) noexcept;

// avx512 is the AVX-512 table with VBMI where the processor runs it, without it elsewhere;
// avx512_without_vbmi is the latter on any AVX-512 processor, so that it is tested there too.
enum class Row_Loop_Set { reference, sse2, avx2, avx512, avx512_without_vbmi };

// The table of a set, or null where this build or this processor lacks it.
const Row_Loops* row_loops_of(Row_Loop_Set set) noexcept;

// For tests and benchmarks: makes every later writer call use loops (null: the processor's
// choice again). The module never calls it. Not to be called while a writer runs.
void use_row_loops(const Row_Loops* loops) noexcept;

// What IMAGE_FILTER_ROW_LOOPS asks of a test or benchmark programme, which may force one table
// for its whole run: reference, sse2, avx2, avx512 or avx512_without_vbmi (row_loop_set_names);
// unset, empty or "processor" leaves the processor's choice. The module never reads it.
struct Row_Loops_Request {
    enum class Kind {
        processor, // nothing forced
        table,     // loops: the named table
        lacking,   // a table this build or this processor lacks
        unknown,   // a name that is none of the tables
    };
    Kind kind;
    // The variable's value, null when unset.
    const char* name;
    const Row_Loops* loops;
};
Row_Loops_Request requested_row_loops() noexcept;

inline constexpr const char* row_loop_set_names =
        "reference, sse2, avx2, avx512 or avx512_without_vbmi";
