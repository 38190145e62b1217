#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, then configures and builds one preset.
# Usage: tools/setup.sh PRESET
set -euo pipefail

preset=${1:?usage: tools/setup.sh PRESET}
cd "$(dirname "$0")/.."

# libtsan2 is the ThreadSanitizer runtime that the tsan preset links.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libglu1-mesa-dev libpng-dev libtsan2)
# The fuzz preset builds with clang and links libFuzzer and clang's sanitizer runtimes.
if [ "$preset" = fuzz ]; then
    packages+=(clang libclang-rt-dev)
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    sudo_command=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_command=(sudo)
    fi
    echo "installing ${missing[*]}" >&2
    "${sudo_command[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y -q "${missing[@]}"
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
