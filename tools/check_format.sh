#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh clang-format
git ls-files -z '*.h' '*.cpp' '*.inc' | xargs -0 -r clang-format --dry-run -Werror
