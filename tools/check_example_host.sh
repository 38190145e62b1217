#!/usr/bin/env bash
# Builds and runs examples/minimal_host both ways a project takes this one in: against the
# package installed by `cmake --install` (find_package), and with the checkout as its
# subproject (add_subdirectory). Neither needs the test, benchmark or PNG libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh cmake ninja-build g++ libglu1-mesa-dev

root="$(pwd)"
work="$root/build/example_host"
rm -rf "$work"
release=(-G Ninja -DCMAKE_BUILD_TYPE=Release)

cmake -S . -B "$work/package" "${release[@]}" -DIMAGE_FILTER_BUILD_TESTS=OFF \
    -DIMAGE_FILTER_BUILD_BENCH=OFF -DIMAGE_FILTER_BUILD_TOOLS=OFF >/dev/null
cmake --build "$work/package"
cmake --install "$work/package" --prefix "$work/prefix" >/dev/null

cmake -S examples/minimal_host -B "$work/installed" "${release[@]}" \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/installed"
ctest --test-dir "$work/installed" --output-on-failure

cmake -S examples/minimal_host -B "$work/subproject" "${release[@]}" \
    -DIMAGE_FILTER_SOURCE="$root" >/dev/null
cmake --build "$work/subproject"
ctest --test-dir "$work/subproject" --output-on-failure
