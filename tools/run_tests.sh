#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite of one preset (debug unless told otherwise).
set -euo pipefail

preset=${1:-debug}
cd "$(dirname "$0")/.."
tools/setup.sh "$preset"
ctest --preset "$preset"
