#pragma once

#include <bit>
#include <cstdint>

// Finds the maximal runs of set bits in a row's opacity bits, handed over in stretches of whole
// words: bit i % 64 of word i / 64 stands for pixel first + i, and the bits past a stretch's
// count are clear. Every run end comes from the transitions of a word, its bits against the same
// bits one pixel on, one count of trailing zeros each, so that no search loop runs per run.
// Stretches other than the last must fill whole words.
class Opaque_Run_Scan {
public:
    template <class Found>
    void add(const std::uint64_t* bits, std::int64_t count, std::int64_t first, Found&& found) {
        for (std::int64_t w = 0; w * 64 < count; ++w) {
            const std::uint64_t word = bits[w];
            std::uint64_t edges = word ^ ((word << 1) | previous_);
            previous_ = word >> 63;
            const std::int64_t base = first + w * 64;
            while (edges != 0) {
                const std::int64_t at = base + std::countr_zero(edges);
                edges &= edges - 1;
                if (open_ < 0) {
                    open_ = at;
                } else {
                    found(open_, at);
                    open_ = -1;
                }
            }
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
    std::int64_t open_ = -1;
    std::uint64_t previous_ = 0;
};
