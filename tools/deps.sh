#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that Tonemak needs for what is asked and the
# machine lacks:
#   tools/deps.sh [run] [build] [package] [test]
#     run      what the programs need once built (the window's faces)
#     build    what building both programs needs
#     package  what making the Debian package needs, and making the fresh system to try it in
#     test     what the tests, the benchmarks, the fuzz targets and the formatting check need
# With no argument, all four. A machine that has them all goes on at once. TONEMAK_DEPS_EXTRA
# adds packages of its own, separated by blanks.
set -euo pipefail

run=(
    fonts-dejavu-core fonts-dejavu-extra
)
build=(
    g++ cmake ninja-build pkg-config ccache
    libcli11-dev libsndfile1-dev
    qt6-base-dev libgl-dev
    qt6-multimedia-dev libpulse-dev
    pasmo
)
# dpkg-shlibdeps (dpkg-dev) finds the package's Depends in its programs' shared libraries, and
# CPack asks `file` which installed files are programs; without them the package would install
# without its libraries.
package=(
    file dpkg-dev
    debootstrap
)
test=(
    libgtest-dev libgmock-dev libbenchmark-dev
    libz80ex-dev
    pulseaudio pulseaudio-utils
    clang libclang-rt-14-dev clang-format
    xvfb xauth
    time sox
    desktop-file-utils appstream shared-mime-info groff-base
    at-spi2-core gir1.2-atspi-2.0 python3-gi dbus-bin dbus-daemon
)

groups=("$@")
[[ ${#groups[@]} -gt 0 ]] || groups=(run build package test)
packages=()
for group in "${groups[@]}"; do
    case $group in
        run) packages+=("${run[@]}") ;;
        build) packages+=("${build[@]}") ;;
        package) packages+=("${package[@]}") ;;
        test) packages+=("${test[@]}") ;;
        *) echo "tools/deps.sh: no such list: $group (run, build, package, test)" >&2; exit 2 ;;
    esac
done
if [[ "${TONEMAK_DEPS_EXTRA:-}" != "" ]]; then
    read -r -a extra <<<"$TONEMAK_DEPS_EXTRA"
    packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "run as root, or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
