// The benchmark programme's main: Google Benchmark's, plus the choice of row-loop table that
// IMAGE_FILTER_ROW_LOOPS asks for (see requested_row_loops); one this build or processor lacks,
// or a name that is no table, ends the run.
#include <benchmark/benchmark.h>
#include <cstdio>

#include "pixels/row_loops.h"

int main(int argc, char** argv) {
    const Row_Loops_Request request = requested_row_loops();
    if (request.kind == Row_Loops_Request::Kind::lacking ||
        request.kind == Row_Loops_Request::Kind::unknown) {
        std::fprintf(stderr, "IMAGE_FILTER_ROW_LOOPS=%s: no such row loops here (%s)\n",
                     request.name, row_loop_set_names);
        return 2;
    }
    if (request.kind == Row_Loops_Request::Kind::table)
        use_row_loops(request.loops);
    benchmark::AddCustomContext("row_loops", row_loops().name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
