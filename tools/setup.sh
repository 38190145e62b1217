#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, then configures and builds one preset.
# Usage: tools/setup.sh PRESET
set -euo pipefail

preset=${1:?usage: tools/setup.sh PRESET}
cd "$(dirname "$0")/.."

# libtsan2 is the ThreadSanitizer runtime that the tsan preset links; python3 runs
# tools/speed_table.py.
tools/install_packages.sh cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
    libbenchmark-dev libglu1-mesa-dev libpng-dev libtsan2 python3
# The fuzz preset builds with clang and links libFuzzer and clang's sanitizer runtimes.
if [ "$preset" = fuzz ]; then
    tools/install_packages.sh clang libclang-rt-dev
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
