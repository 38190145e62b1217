// The row loops on 32-byte vectors; built with AVX2, and chosen only where the processor runs it.
//
// Everything this unit compiles itself lies in its anonymous namespace, so that no function
// built with its instruction set can stand in, at link time, for one that code built for
// another calls.
#include "pixels/row_loops.h"

#if defined(__x86_64__)

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <type_traits>

#include "pixels/hatch_pattern.h"

namespace {

// clang-format off
#include "pixels/fast_rows_vectors.h"
using V = Avx2_Vectors;
#include "pixels/fast_rows.h"
#include "pixels/fast_rows_loops.h"
// clang-format on

} // namespace

constinit const Row_Loops avx2_row_loops = {"avx2", vector_loops<Rgb32_Pixels>,
                                            vector_loops<Index8_Pixels>};

#endif
