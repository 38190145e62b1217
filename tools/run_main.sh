#!/usr/bin/env bash
# Sets up and builds the release preset, then runs the command-line host with any arguments.
set -euo pipefail

cd "$(dirname "$0")/.."
tools/setup.sh release
exec build/release/image_filter_host "$@"
