// The benchmark programme's main: Google Benchmark's, plus the choice of row-loop table. With
// IMAGE_FILTER_ROW_LOOPS set to reference, sse2, avx2, avx512 or avx512_without_vbmi every
// writer runs that table's loops (one this build or processor lacks ends the run); otherwise the
// processor's choice.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pixels/row_loops.h"

int main(int argc, char** argv) {
    if (const char* name = std::getenv("IMAGE_FILTER_ROW_LOOPS");
        name != nullptr && *name != '\0' && std::strcmp(name, "processor") != 0) {
        const Row_Loops* loops =
                std::strcmp(name, "reference") == 0 ? row_loops_of(Row_Loop_Set::reference)
                : std::strcmp(name, "sse2") == 0    ? row_loops_of(Row_Loop_Set::sse2)
                : std::strcmp(name, "avx2") == 0    ? row_loops_of(Row_Loop_Set::avx2)
                : std::strcmp(name, "avx512") == 0  ? row_loops_of(Row_Loop_Set::avx512)
                : std::strcmp(name, "avx512_without_vbmi") == 0
                        ? row_loops_of(Row_Loop_Set::avx512_without_vbmi)
                        : nullptr;
        if (loops == nullptr) {
            std::fprintf(stderr, "IMAGE_FILTER_ROW_LOOPS=%s: no such row loops here\n", name);
            return 2;
        }
        use_row_loops(loops);
    }
    benchmark::AddCustomContext("row_loops", row_loops().name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
