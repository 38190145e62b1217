// The row loops on 16-byte vectors, the x86-64 baseline.
//
// Everything this unit compiles lies in namespace sse2, so that no function built with its
// instruction set shares a name, and so a symbol the linker keeps one copy of, with code built
// for another: see pixels/row_loop_rules.h.
#include "pixels/row_loops.h"

#if defined(__x86_64__)

#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <type_traits>

#include "pixels/hatch_pattern.h"
#include "pixels/source_row.h"

namespace sse2 {

// clang-format off
#include "pixels/row_loop_rules.h"
#include "pixels/fast_rows_vectors.h"
using V = Sse2_Vectors;
#include "pixels/fast_rows.h"
#include "pixels/fast_rows_loops.h"
// clang-format on

} // namespace sse2

constinit const Row_Loops sse2_row_loops = {"sse2", sse2::vector_loops<Rgb32_Pixels>,
                                            sse2::vector_loops<Index8_Pixels>};

#endif
