#!/usr/bin/env bash
# Builds the release preset, installs the peers the host is timed against (vips and
# ImageMagick, through apt-get; the build never needs them) and prints the host's speed table:
# an 8000 x 8000 and a 2000 x 2000 sprite sheet drawn onto a canvas and written as PNG, by the
# host and by each peer, on the same cores. Arguments go to tools/host_speed_table.py
# (--cores LIST for taskset, default 0,1; --runs N, default 3; --chart FILE for the SVG).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh release
# A peer that cannot be installed is left out of the table, not a failure.
tools/install_packages.sh libvips-tools imagemagick || true
exec python3 tools/host_speed_table.py --host build/release/image_filter_host \
    --sheets build/release/image_filter_sprite_sheets "$@"
