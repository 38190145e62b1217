#pragma once

#include <bit>
#include <cstdint>

// Finds the maximal runs of set bits in a row's opacity bits, handed over in stretches of whole
// words: bit i % 64 of word i / 64 stands for pixel first + i, and the bits past a stretch's
// count are clear. Every run end comes from the transitions of a word, its bits against the same
// bits one pixel on, one count of trailing zeros each, so that no search loop runs per run.
// Stretches other than the last must fill whole words.
//
// The transitions of a batch of words are first written out as positions, four at a time
// whatever a word holds, and only then paired into runs: a loop whose trip count follows the
// random number of runs in each word would miss its exit once a word, the one left misses its
// exit once a batch.
class Opaque_Run_Scan {
public:
    // The x86-64 baseline has no population count instruction, and the library call that
    // std::popcount becomes there costs more than the rest of a word's work.
    // The position of the lowest set bit; of 0, a position that is of no use, and got without the
    // branch that the count of trailing zeros of 0 takes where it has no instruction of its own.
    static int lowest(std::uint64_t x) noexcept {
        return std::countr_zero(x | (std::uint64_t{1} << 63));
    }

    static int set_bits(std::uint64_t x) noexcept {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
        return std::popcount(x);
#else
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<int>((x * 0x0101010101010101u) >> 56);
#endif
    }

    template <class Found>
    void add(const std::uint64_t* bits, std::int64_t count, std::int64_t first, Found&& found) {
        const std::int64_t words = (count + 63) / 64;
        for (std::int64_t w0 = 0; w0 < words; w0 += batch_words) {
            const std::int64_t batch_end = w0 + batch_words < words ? w0 + batch_words : words;
            std::uint16_t at[batch_words * 64 + 8];
            std::int64_t found_edges = 0;
            for (std::int64_t w = w0; w < batch_end; ++w) {
                const std::uint64_t word = bits[w];
                std::uint64_t edges = word ^ ((word << 1) | previous_);
                previous_ = word >> 63;
                const auto base = static_cast<std::uint16_t>((w - w0) * 64);
                const int edge_count = set_bits(edges);
                std::uint16_t* out = at + found_edges;
                found_edges += edge_count;
                // Positions past a word's edge count are written too, and overwritten by the
                // next word's.
                for (int k = 0; k < 4; ++k) {
                    out[k] = static_cast<std::uint16_t>(base + lowest(edges));
                    edges &= edges - 1;
                }
                if (edge_count > 4) {
                    for (int k = 4; k < 8; ++k) {
                        out[k] = static_cast<std::uint16_t>(base + lowest(edges));
                        edges &= edges - 1;
                    }
                    for (int k = 8; edges != 0; ++k) {
                        out[k] = static_cast<std::uint16_t>(base + lowest(edges));
                        edges &= edges - 1;
                    }
                }
            }
            const std::int64_t base = first + w0 * 64;
            std::int64_t k = 0;
            if (open_ >= 0 && found_edges > 0) {
                found(open_, base + at[0]);
                open_ = -1;
                k = 1;
            }
            for (; k + 1 < found_edges; k += 2)
                found(base + at[k], base + at[k + 1]);
            if (k < found_edges)
                open_ = base + at[k];
        }
    }

    // Ends a run still open at the row's end n.
    template <class Found>
    void finish(std::int64_t n, Found&& found) {
        if (open_ >= 0)
            found(open_, n);
        open_ = -1;
        previous_ = 0;
    }

private:
    static constexpr std::int64_t batch_words = 32;

    std::int64_t open_ = -1;
    std::uint64_t previous_ = 0;
};
