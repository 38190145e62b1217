#!/usr/bin/env bash
# Sets up and builds the release preset, then runs the command-line host with any arguments,
# in the folder it was called from, so that relative file names mean what they say. Without
# arguments the host renders its showcase to showcase.png there; --help lists the flags.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# The build's progress goes to standard error, keeping standard output for the host's own.
(cd "$root" && tools/setup.sh release) >&2
exec "$root/build/release/image_filter_host" "$@"
