#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Stores of one run of pixels into a framebuffer row. Forwarded runs are short and of every
// length, so a library copy, whose size classes are chosen by branches that such lengths defeat,
// costs more than the copy itself: runs of up to 64 bytes are stored here in a fixed number of
// overlapping pieces instead.
namespace vx_standin {

namespace run_store_detail {

// The four pieces of Size bytes at k x Size, those past count - Size moved back to end there:
// they cover a run of Size to 4 x Size bytes, overlap where it is shorter, and never leave it.
// All are read before any is written, which is what lets them overlap.
// min(offset, last) in arithmetic: as a compare, it becomes the very branch this avoids.
inline std::int64_t at_most(std::int64_t offset, std::int64_t last) noexcept {
    const std::int64_t past = offset - last;
    return last + (past & (past >> 63));
}

template <std::int64_t Size>
inline void copy_four_pieces(std::uint8_t* target, const std::uint8_t* source, std::int64_t count) {
    struct Piece {
        unsigned char bytes[Size];
    };
    const std::int64_t last = count - Size;
    std::int64_t at[4];
    for (std::int64_t k = 0; k < 4; ++k)
        at[k] = at_most(k * Size, last);
    Piece parts[4];
    for (std::int64_t k = 0; k < 4; ++k)
        std::memcpy(&parts[k], source + at[k], Size);
    for (std::int64_t k = 0; k < 4; ++k)
        std::memcpy(target + at[k], &parts[k], Size);
}

} // namespace run_store_detail

// Copies count bytes; source and target do not overlap.
inline void copy_run_bytes(std::uint8_t* target, const std::uint8_t* source, std::int64_t count) {
    if (count > 64) {
        std::memcpy(target, source, static_cast<std::size_t>(count));
    } else if (count >= 16) {
        run_store_detail::copy_four_pieces<16>(target, source, count);
    } else if (count >= 4) {
        run_store_detail::copy_four_pieces<4>(target, source, count);
    } else if (count > 0) {
        const std::uint8_t first = source[0], middle = source[count / 2], last = source[count - 1];
        target[0] = first;
        target[count / 2] = middle;
        target[count - 1] = last;
    }
}

// Copies the count 32-bit pixels whose alpha is not 0 and answers how many it copied, four at a
// time where it can, the last four ending at count. Forwarded runs hold no pixel of alpha 0, so
// that four without one are stored whole, and a run ends in no pixel-by-pixel tail.
inline std::int64_t
store_visible_rgb32(std::uint8_t* target, const std::uint8_t* source, std::int64_t count) {
#if defined(__SSE2__)
    if (count >= 4) {
        constexpr std::uint8_t lanes_set[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        const __m128i alpha = _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
        // Stores the four pixels at, leaving those of alpha 0 as they are, and answers which
        // those were. Lanes stored twice get the same value twice.
        const auto store_four = [&](std::int64_t at) {
            const __m128i pixels =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * at));
            const __m128i hidden =
                    _mm_cmpeq_epi32(_mm_and_si128(pixels, alpha), _mm_setzero_si128());
            const auto hidden_lanes =
                    static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(hidden)));
            auto* out = reinterpret_cast<__m128i*>(target + 4 * at);
            if (hidden_lanes == 0)
                _mm_storeu_si128(out, pixels);
            else
                _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(hidden, _mm_loadu_si128(out)),
                                                   _mm_andnot_si128(hidden, pixels)));
            return hidden_lanes;
        };
        std::int64_t hidden = 0;
        std::int64_t i = 0;
        for (; i + 4 < count; i += 4)
            hidden += lanes_set[store_four(i)];
        // Of the last four, only the lanes past i are new.
        hidden += lanes_set[store_four(count - 4) >> (4 - (count - i))];
        return count - hidden;
    }
#endif
    std::int64_t drawn = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (source[4 * i + 3] == 0)
            continue;
        std::memcpy(target + 4 * i, source + 4 * i, 4);
        ++drawn;
    }
    return drawn;
}

} // namespace vx_standin
