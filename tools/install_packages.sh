#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet, through sudo when not
# root. A name may carry an architecture (libpng-dev:arm64).
# Usage: tools/install_packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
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
