#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, then configures and builds one preset.
# Prints nothing when there is nothing to install, configure or build, so that a command run
# through it (tools/run_main.sh) shows only its own output; the build's output is shown when it
# built something, and on failure.
# Usage: tools/setup.sh PRESET
set -euo pipefail

preset=${1:?usage: tools/setup.sh PRESET}
cd "$(dirname "$0")/.."

# libtsan2 is the ThreadSanitizer runtime that the tsan preset links; python3 runs
# tools/speed_table.py; man-db reads the command-line host's manual page in its test; pngcheck
# checks the PNG files the host writes in its tests.
tools/install_packages.sh cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
    libbenchmark-dev libglu1-mesa-dev libpng-dev zlib1g-dev libtsan2 python3 man-db pngcheck
# The benchmark build measures peers beside the writers: pixman and SDL2, found by pkg-config.
if [ "$preset" = release ]; then
    tools/install_packages.sh libpixman-1-dev libsdl2-dev
fi
# The fuzz preset builds with clang and links libFuzzer and clang's sanitizer runtimes.
if [ "$preset" = fuzz ]; then
    tools/install_packages.sh clang libclang-rt-dev
fi

# Once configured, the build re-runs CMake itself when a CMakeLists.txt changes; only a new
# build folder, or a change to the presets, needs the configure step here.
build_file="build/$preset/build.ninja"
if [ ! -f "$build_file" ] || [ CMakePresets.json -nt "$build_file" ]; then
    if ! log=$(cmake --preset "$preset" 2>&1); then
        printf '%s\n' "$log" >&2
        exit 1
    fi
fi
if ! log=$(cmake --build --preset "$preset" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
# Ninja's check of the globbed folders runs every time; only a build that did more is news.
if [[ $log != *"ninja: no work to do."* ]]; then
    printf '%s\n' "$log"
fi
