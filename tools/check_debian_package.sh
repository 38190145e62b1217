#!/usr/bin/env bash
# Makes the Debian package of the release build with cpack and checks it as a Debian user
# takes it, without installing anything on this machine: the package declares its Debian
# dependencies, and unpacked into a scratch folder (dpkg-deb -x) it runs from there: the
# command-line host draws with the module beside it, its manual page reads without a warning,
# and the example host builds and draws against the package's CMake package and, by hand,
# against its pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
# cpack finds the programs whose libraries dpkg-shlibdeps reads with the file command.
tools/install_packages.sh cmake ninja-build g++ dpkg-dev file pkg-config man-db libglu1-mesa-dev

root="$(pwd)"
tools/setup.sh release >/dev/null
work="$root/build/debian_package"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "$0: $*" >&2
    exit 1
}

# cpack's own report, and its warning that the plug-in module has no soname (it is loaded,
# never linked), only when it fails.
if ! log=$(cd "$work" && cpack -G DEB --config "$root/build/release/CPackConfig.cmake" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
packages=("$work"/*.deb)
[ "${#packages[@]}" -eq 1 ] || fail "expected one package, found: ${packages[*]}"
package=${packages[0]}
depends=$(dpkg-deb --field "$package" Depends)
for needed in libc6 libstdc++6 libpng16-16 zlib1g libglu1; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

unpacked="$work/unpacked"
dpkg-deb -x "$package" "$unpacked"
usr="$unpacked/usr"

# The host finds its module and library relative to itself.
(cd "$work" && "$usr/bin/image_filter_host" -o showcase.png) >"$work/host.txt"
[ "$(cat "$work/host.txt")" = "wrote showcase.png: 480 x 320, true colour" ] ||
    fail "the unpacked host printed: $(cat "$work/host.txt")"
warnings=$(man --warnings -l "$usr/share/man/man1/image_filter_host.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the packaged manual page: $warnings"

# The example host through the CMake package...
release=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
cmake -S examples/minimal_host -B "$work/example" "${release[@]}" -DCMAKE_PREFIX_PATH="$usr" \
    >/dev/null
cmake --build "$work/example" >/dev/null
ctest --test-dir "$work/example" --output-on-failure >/dev/null

# ... and through the pkg-config file, as a build without CMake would take it.
export PKG_CONFIG_PATH="$usr/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir image_filter)
read -r -a flags <<<"$(pkg-config --cflags --libs image_filter)"
g++ -std=c++20 -o "$work/minimal_host" examples/minimal_host/main.cpp "${flags[@]}" \
    "-Wl,-rpath,$libdir" -ldl
"$work/minimal_host" "$(pkg-config --variable=module image_filter)" >/dev/null
echo "$(basename "$package"): unpacked, the host and the example host run from it"
