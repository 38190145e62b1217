#!/usr/bin/env bash
# Builds the module and the whole test suite for another architecture with Debian's cross
# compiler, against that architecture's libraries installed side by side (multiarch), and runs
# the suite under qemu-user. Only the per-pixel row loops exist there, so this is also the run
# that keeps them, and everything around them, correct on their own.
# Usage: tools/run_cross_tests.sh [aarch64]
set -euo pipefail

target=${1:-aarch64}
cd "$(dirname "$0")/.."

case "$target" in
aarch64)
    debian_arch=arm64
    triplet=aarch64-linux-gnu
    ;;
*)
    echo "unknown target $target (known: aarch64)" >&2
    exit 2
    ;;
esac

# No binfmt registration: the toolchain file names qemu as the emulator, and ctest and the
# tests that start the command-line host go through it.
packages=(cmake ninja-build "g++-$triplet" qemu-user
          "libgtest-dev:$debian_arch" "libgmock-dev:$debian_arch"
          "libglu1-mesa-dev:$debian_arch" "libpng-dev:$debian_arch" "zlib1g-dev:$debian_arch")

# The target's libraries install only once dpkg knows its architecture. Without root or sudo
# that step is named with the packages, in one line on standard error, and the status is 2, as
# tools/install_packages.sh does.
if ! dpkg --print-foreign-architectures | grep -qx "$debian_arch"; then
    sudo_command=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "$0: not root and no sudo: run dpkg --add-architecture $debian_arch, then" \
                "install these Debian packages: ${packages[*]}" >&2
            exit 2
        fi
        sudo_command=(sudo)
    fi
    echo "adding the $debian_arch architecture" >&2
    "${sudo_command[@]}" dpkg --add-architecture "$debian_arch"
fi
tools/install_packages.sh "${packages[@]}"

cmake --preset "$target" >/dev/null
cmake --build --preset "$target"
# The reference table by name, so that a vector table added for the target later leaves this
# run on the per-pixel loops.
IMAGE_FILTER_ROW_LOOPS=reference ctest --preset "$target"
