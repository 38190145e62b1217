#!/usr/bin/env bash
# Makes the Debian packages of the release build with cpack and checks them as Debian takes
# them, without installing anything on this machine: lintian reports no error or warning, each
# package declares its Debian dependencies, and unpacked together into a scratch folder
# (dpkg-deb -x) they run from there: the command-line host draws with the module beside it, its
# manual page reads without a warning, and the example host builds and draws against the CMake
# package and, by hand, against the pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
# cpack finds the programs whose libraries dpkg-shlibdeps reads with the file command, and
# splits debugging information off with binutils' objcopy and readelf.
tools/install_packages.sh cmake ninja-build g++ binutils dpkg-dev file pkg-config man-db \
    libglu1-mesa-dev lintian

root="$(pwd)"
tools/setup.sh release >/dev/null
work="$root/build/debian_package"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "$0: $*" >&2
    exit 1
}

# cpack's own report only when it fails or warns. It warns of one thing by design: the two
# maintainer scripts named in CMakeLists.txt so that it writes none, which name no file.
if ! log=$(cd "$work" && cpack -G DEB --config "$root/build/release/CPackConfig.cmake" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
unexpected=$(printf '%s\n' "$log" | grep -v -x -e 'CPack Warning: Adding file to tar:' \
    -e '#top level directory: .*' -e '#missing file: .*/debian/no-script/post\(inst\|rm\)' |
    grep -i -e warning -e '^#' || true)
[ -z "$unexpected" ] || fail "cpack warned: $log"
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
host_package="$work/image-filter_${version}_$arch.deb"
library_package="$work/libvexel-standin0_${version}_$arch.deb"
development_package="$work/image-filter-dev_${version}_$arch.deb"
packages=("$host_package" "$library_package" "$development_package")
found=$(cd "$work" && ls -- *.deb)
expected=$(for package in "${packages[@]}"; do basename "$package"; done | sort)
[ "$found" = "$expected" ] || fail "expected the packages $expected, found: $found"
for package in "${packages[@]}"; do
    name=$(basename "$package")
    # The development files have no binary, so no symbols.
    [ "${name%%_*}" != image-filter-dev ] || continue
    debug_symbols="${name%%_*}-dbgsym_${version}_$arch.ddeb"
    [ -f "$work/$debug_symbols" ] || fail "no debug symbol package $debug_symbols"
done

# Debian's own checker, at its default level: errors and warnings fail, information does not.
# Root is how CI runs; lintian only advises against it.
if ! report=$(lintian --allow-root --fail-on error,warning "${packages[@]}" 2>&1); then
    printf '%s\n' "$report" >&2
    fail "lintian found errors or warnings"
fi

needs() {
    local depends
    depends=$(dpkg-deb --field "$1" Depends)
    shift
    for needed in "$@"; do
        [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
    done
}
needs "$host_package" libc6 libstdc++6 libpng16-16 zlib1g "libvexel-standin0 (= $version)"
needs "$library_package" libc6 libstdc++6 libglu1
needs "$development_package" "image-filter (= $version)" "libvexel-standin0 (= $version)"

unpacked="$work/unpacked"
for package in "${packages[@]}"; do
    dpkg-deb -x "$package" "$unpacked"
done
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

# ... and through the pkg-config file, as a build without CMake would take it. Installed, its
# paths are absolute and tidy; unpacked elsewhere, the prefix is given.
pc_folder=$(dirname "$(cd "$unpacked" && find . -name image_filter.pc)")
export PKG_CONFIG_PATH="$unpacked/$pc_folder"
read -r -a installed <<<"$(pkg-config --cflags --libs image_filter)"
[ "${installed[*]}" = "-I/usr/include/image_filter -lvexel_standin" ] ||
    fail "pkg-config gives, for the installed package: ${installed[*]}"
moved=(--define-variable=prefix="$usr")
libdir=$(pkg-config "${moved[@]}" --variable=libdir image_filter)
read -r -a flags <<<"$(pkg-config "${moved[@]}" --cflags --libs image_filter)"
g++ -std=c++20 -o "$work/minimal_host" examples/minimal_host/main.cpp "${flags[@]}" \
    "-Wl,-rpath,$libdir" -ldl
"$work/minimal_host" "$(pkg-config "${moved[@]}" --variable=module image_filter)" >/dev/null
echo "$(cd "$work" && echo *.deb): lintian-clean, unpacked, the host and the example host run"
