// The vector operations the row loops of fast_rows_loops.h are written in, once for SSE2 (the
// x86-64 baseline) and, in a translation unit built with AVX2, once for AVX2. Included by the
// vector row-loop translation units inside the namespace of their instruction set, after the
// intrinsics headers, so that nothing here is shared with code built for another instruction
// set. No include guard and no includes of its own.

struct Sse2_Vectors {
    using Vec = __m128i;
    static constexpr std::int64_t bytes = 16;
    // Without SSSE3 no byte moves to a lane chosen at run time.
    static constexpr bool places_bytes = false;

    static Vec load(const void* p) noexcept {
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
    }
    static void store(void* p, Vec v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // The low 8 or 4 bytes only, the rest of the vector zero; only those bytes are touched.
    static Vec load_8(const void* p) noexcept {
        return _mm_loadl_epi64(static_cast<const __m128i*>(p));
    }
    static void store_8(void* p, Vec v) noexcept { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    static Vec load_4(const void* p) noexcept {
        std::int32_t x;
        std::memcpy(&x, p, sizeof x);
        return _mm_cvtsi32_si128(x);
    }
    static void store_4(void* p, Vec v) noexcept {
        const std::int32_t x = _mm_cvtsi128_si32(v);
        std::memcpy(p, &x, sizeof x);
    }
    static Vec zero() noexcept { return _mm_setzero_si128(); }
    static Vec all_32(std::uint32_t x) noexcept {
        return _mm_set1_epi32(static_cast<std::int32_t>(x));
    }
    static Vec all_8(std::uint8_t x) noexcept { return _mm_set1_epi8(static_cast<char>(x)); }
    static Vec both(Vec a, Vec b) noexcept { return _mm_and_si128(a, b); }
    static Vec either(Vec a, Vec b) noexcept { return _mm_or_si128(a, b); }
    static Vec flip(Vec a, Vec b) noexcept { return _mm_xor_si128(a, b); }
    static Vec equal_32(Vec a, Vec b) noexcept { return _mm_cmpeq_epi32(a, b); }
    static Vec equal_8(Vec a, Vec b) noexcept { return _mm_cmpeq_epi8(a, b); }
    // old where drop is all ones, fresh where it is zero.
    static Vec select(Vec drop, Vec old, Vec fresh) noexcept {
        return _mm_or_si128(_mm_andnot_si128(drop, fresh), _mm_and_si128(drop, old));
    }
    static bool none(Vec v) noexcept { return _mm_movemask_epi8(v) == 0; }
    // Bit j set when byte lane j has its top bit set.
    static std::uint32_t byte_signs(Vec v) noexcept {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
    }
    // Bit j set when 32-bit lane j has its top bit set.
    static std::uint32_t lane_signs_32(Vec v) noexcept {
        return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(v)));
    }
    // Lane j (of 4) all ones when bit 3 - j of bits is set.
    static Vec lanes_32(std::uint32_t bits) noexcept {
        const Vec select = _mm_set_epi32(1, 2, 4, 8);
        return _mm_cmpeq_epi32(_mm_and_si128(all_32(bits), select), select);
    }
    // Lane j (of 4) all ones when bit j of bits is set.
    static Vec lanes_32_low_first(std::uint32_t bits) noexcept {
        const Vec select = _mm_set_epi32(8, 4, 2, 1);
        return _mm_cmpeq_epi32(_mm_and_si128(all_32(bits), select), select);
    }
    // Byte lane j (of 16) all ones when bit 15 - j of bits is set.
    static Vec lanes_8(std::uint32_t bits) noexcept {
        const std::uint64_t broadcast = 0x0101010101010101u;
        const Vec spread =
                _mm_set_epi64x(static_cast<std::int64_t>((bits & 0xFFu) * broadcast),
                               static_cast<std::int64_t>(((bits >> 8) & 0xFFu) * broadcast));
        const Vec select = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
    }
};

#if defined(__AVX2__)

struct Avx2_Vectors {
    using Vec = __m256i;
    static constexpr std::int64_t bytes = 32;
    static constexpr bool places_bytes = true;

    static Vec load(const void* p) noexcept {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    static void store(void* p, Vec v) noexcept { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static Vec zero() noexcept { return _mm256_setzero_si256(); }
    static Vec all_32(std::uint32_t x) noexcept {
        return _mm256_set1_epi32(static_cast<std::int32_t>(x));
    }
    static Vec all_8(std::uint8_t x) noexcept { return _mm256_set1_epi8(static_cast<char>(x)); }
    static Vec both(Vec a, Vec b) noexcept { return _mm256_and_si256(a, b); }
    static Vec either(Vec a, Vec b) noexcept { return _mm256_or_si256(a, b); }
    static Vec flip(Vec a, Vec b) noexcept { return _mm256_xor_si256(a, b); }
    static Vec equal_32(Vec a, Vec b) noexcept { return _mm256_cmpeq_epi32(a, b); }
    static Vec equal_8(Vec a, Vec b) noexcept { return _mm256_cmpeq_epi8(a, b); }
    static Vec select(Vec drop, Vec old, Vec fresh) noexcept {
        return _mm256_blendv_epi8(fresh, old, drop);
    }
    // Byte lane first holds 0, lane second 1, every other lane -128 (first != second).
    static Vec pair_order(std::int64_t first, std::int64_t second) noexcept {
        const Vec lane =
                _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        const Vec at_first = _mm256_cmpeq_epi8(lane, _mm256_set1_epi8(static_cast<char>(first)));
        const Vec at_second = _mm256_cmpeq_epi8(lane, _mm256_set1_epi8(static_cast<char>(second)));
        return _mm256_or_si256(
                _mm256_andnot_si256(_mm256_or_si256(at_first, at_second), _mm256_set1_epi8(-128)),
                _mm256_and_si256(at_second, _mm256_set1_epi8(1)));
    }
    // Byte lane j of the answer is byte 0 of pair where order[j] is 0, byte 1 where it is 1,
    // and 0 where it is negative.
    static Vec place_pair(std::uint32_t pair, Vec order) noexcept {
        return _mm256_shuffle_epi8(_mm256_set1_epi16(static_cast<short>(pair & 0xFFFFu)), order);
    }
    static Vec negative_8(Vec v) noexcept { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), v); }
    static bool none(Vec v) noexcept { return _mm256_testz_si256(v, v) != 0; }
    static std::uint32_t byte_signs(Vec v) noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    }
    static std::uint32_t lane_signs_32(Vec v) noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    }
    // Lane j (of 8) all ones when bit 7 - j of bits is set.
    static Vec lanes_32(std::uint32_t bits) noexcept {
        const Vec select = _mm256_set_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm256_cmpeq_epi32(_mm256_and_si256(all_32(bits), select), select);
    }
    // Lane j (of 8) all ones when bit j of bits is set.
    static Vec lanes_32_low_first(std::uint32_t bits) noexcept {
        const Vec select = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
        return _mm256_cmpeq_epi32(_mm256_and_si256(all_32(bits), select), select);
    }
    // Byte lane j (of 32) all ones when bit 31 - j of bits is set: every byte lane takes the
    // byte of bits that holds its bit, then tests it.
    static Vec lanes_8(std::uint32_t bits) noexcept {
        const Vec spread = _mm256_shuffle_epi8(
                all_32(bits), _mm256_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, //
                                              2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        const Vec select =
                _mm256_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4,
                                8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
    }
};

#endif
