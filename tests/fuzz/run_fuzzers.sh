#!/usr/bin/env bash
# Builds every fuzz entry point with the fuzz preset and runs them all at once, each for the
# given number of seconds (60 unless told otherwise) from its committed seed corpus. The
# corpora are copied first, so what a run finds stays out of the checkout; a crash, a leak or
# a failed comparison fails the run and leaves the input libFuzzer saved in build/fuzz/runs/.
# Usage: tests/fuzz/run_fuzzers.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
cd "$(dirname "$0")/../.."
tools/setup.sh fuzz

runs=build/fuzz/runs
rm -rf "$runs"
mkdir -p "$runs"
pids=()
names=()
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
    name=$(basename "$fuzzer" _fuzzer)
    mkdir -p "$runs/$name/corpus"
    cp tests/fuzz/corpus/"$name"/* "$runs/$name/corpus/"
    (cd "$runs/$name" && exec "../../fuzz/${name}_fuzzer" -max_total_time="$seconds" \
        -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 corpus >log 2>&1) &
    pids+=("$!")
    names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
            "$runs/${names[$i]}/log" | grep -o '[0-9]*$') inputs, no failure"
    else
        failed=$((failed + 1))
        echo "fuzz ${names[$i]}: FAILED" >&2
        tail -n 40 "$runs/${names[$i]}/log" >&2
    fi
done
echo "fuzzers: $((${#pids[@]} - failed)) passed, $failed failed"
exit $((failed != 0))
