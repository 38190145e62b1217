#!/usr/bin/env bash
# Builds the release preset, runs the benchmarks the speed table needs once and prints the
# table against its goals. Arguments go to tools/speed_table.py (--repetitions N for medians,
# --save FILE to keep the JSON report, --json FILE to print the table of a saved report).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh release
exec python3 tools/speed_table.py --bench build/release/bench/image_filter_bench "$@"
