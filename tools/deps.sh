#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that building and testing Tonemak needs and the
# machine lacks. A machine that has them all goes on at once.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsndfile1-dev
    qt6-base-dev libgl-dev
    qt6-multimedia-dev pulseaudio pulseaudio-utils
    fonts-dejavu-core fonts-dejavu-extra
    clang libclang-rt-14-dev clang-format
    xvfb xauth
    time
    desktop-file-utils appstream shared-mime-info groff-base
    debootstrap
    at-spi2-core gir1.2-atspi-2.0 python3-gi dbus-bin dbus-daemon
)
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
