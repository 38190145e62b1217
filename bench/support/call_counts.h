#pragma once

#include <benchmark/benchmark.h>
#include <cstdint>

// What a call costs besides time: heap allocations (the host's own and every operator new of
// the program, which this program counts), retains of counted host objects, each of which is
// a lock and an unlock of the host's object lock, and clip masks built.
namespace writer_bench {

struct Call_Counts {
    std::int64_t allocations;
    std::int64_t retains;
    std::int64_t mask_builds;
};

Call_Counts call_counts();

// Sets the counters allocations, retains and mask_builds to what each iteration took since
// before.
void report_per_call(benchmark::State& state, const Call_Counts& before);

} // namespace writer_bench
