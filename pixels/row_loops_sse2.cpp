// The row loops on 16-byte vectors, the x86-64 baseline.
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
using V = Sse2_Vectors;
#include "pixels/fast_rows.h"
#include "pixels/fast_rows_loops.h"
// clang-format on

} // namespace

constinit const Row_Loops sse2_row_loops = {"sse2", vector_loops<Rgb32_Pixels>,
                                            vector_loops<Index8_Pixels>};

#endif
