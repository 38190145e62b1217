#!/usr/bin/env bash
# The README's commands print nothing of the build when there is nothing to build: after a
# build of each preset, tools/setup.sh prints nothing, and tools/run_main.sh --bogus gives the
# host's one line and exit status 2.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "$0: $*" >&2
    exit 1
}

for preset in debug release; do
    tools/setup.sh "$preset" >/dev/null
    output=$(tools/setup.sh "$preset" 2>&1)
    [ -z "$output" ] || fail "tools/setup.sh $preset printed with nothing to build: $output"
done

status=0
output=$(tools/run_main.sh --bogus 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "tools/run_main.sh --bogus exited $status, not 2"
[ "$output" = "image_filter_host: unknown flag --bogus (see --help)" ] ||
    fail "tools/run_main.sh --bogus printed: $output"
