#pragma once

// Whether this target compiles the x86 vector row loops of fast_rows.h (SSE2 always, AVX2
// chosen at run time). They are written in x86 intrinsics, target attributes and the x86
// processor check, so on any other architecture they are left out whole and the walk calls the
// per-pixel loops of image_walk.h, which are complete on their own. The vector loops and their
// tests ask this, never the compiler's architecture macros, so the choice is made here alone.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define IMAGE_FILTER_X86_ROW_LOOPS 1
#else
#define IMAGE_FILTER_X86_ROW_LOOPS 0
#endif
