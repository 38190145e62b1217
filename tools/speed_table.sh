#!/usr/bin/env bash
# Builds the release preset (with the peers pixman and SDL2, which tools/setup.sh installs), runs
# the benchmarks the speed table needs once and prints where it ran and the tables against their
# goals. Arguments go to tools/speed_table.py (--repetitions N for medians, --save FILE to keep
# the JSON report, --json FILE to print the tables of a saved report). On a busy machine pin it:
# taskset -c N tools/speed_table.sh. --chart FILE also draws the writers at 1920 x 1080 as an SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh release
exec python3 tools/speed_table.py --bench build/release/bench/image_filter_bench "$@"
