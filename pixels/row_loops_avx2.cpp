// The row loops on 32-byte vectors; built with AVX2, and chosen only where the processor runs it.
#define ROW_LOOPS_SET     avx2
#define ROW_LOOPS_VECTORS Avx2_Vectors
#include "pixels/row_loops_vector.inc"

#if defined(__x86_64__)
constinit const Row_Loops avx2_row_loops = {"avx2", avx2::vector_loops<Rgb32_Pixels>,
                                            avx2::vector_loops<Index8_Pixels>};
#endif
