#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing, with apt-get, through sudo when
# not root. Without root or sudo it names the packages to install in one line on standard error
# and exits with status 2, since nothing else can be done from here.
# Usage: tools/install_packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
((${#missing[@]})) || exit 0

sudo_command=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "$0: not root and no sudo: install these Debian packages first: ${missing[*]}" >&2
        exit 2
    fi
    sudo_command=(sudo)
fi
echo "installing ${missing[*]}" >&2
"${sudo_command[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y -q "${missing[@]}"
