// The row loops on 16-byte vectors, the x86-64 baseline.
#define ROW_LOOPS_SET     sse2
#define ROW_LOOPS_VECTORS Sse2_Vectors
#include "pixels/row_loops_vector.inc"

#if defined(__x86_64__)
constinit const Row_Loops sse2_row_loops = {"sse2", sse2::vector_loops<Rgb32_Pixels>,
                                            sse2::vector_loops<Index8_Pixels>};
#endif
