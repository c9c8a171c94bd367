#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 and starts both programs there:
#   packaging/test_deb.sh BUILD_DIR
# BUILD_DIR holds the package (made by `cpack -G DEB`) and the tonemak-cli it was made from,
# whose output on the example the installed tonemak-cli must give byte for byte.
#
# The fresh system is a debootstrap of bookworm (variant minbase) from the Debian mirror that
# this machine's apt uses, in a folder under a chroot; the package is installed with apt-get and
# without recommended packages, so that its Depends alone must carry it. With no such mirror in
# apt's sources the script fails. Where the system cannot be made (not root, no debootstrap, the
# mirror out of reach) the script says so and falls back to installing the package on this
# machine, checking what it put in place with dpkg -L.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: packaging/test_deb.sh BUILD_DIR}
shopt -s nullglob
packages=("$build"/tonemak_*.deb)
[[ ${#packages[@]} -eq 1 ]] || { echo "expected one tonemak_*.deb in $build" >&2; exit 1; }
package=$(realpath "${packages[0]}")
# A package made without dpkg-shlibdeps would carry the fonts alone and install a program that
# cannot start.
depends=$(dpkg-deb -f "$package" Depends)
[[ "$depends" == *libc6* ]] ||
    { echo "$(basename "$package") lacks the Depends of its libraries (Depends: $depends)" >&2; exit 1; }
expected_wav=$(mktemp --suffix=.wav)
work=$(mktemp -d)
root=$work/root
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    rm -rf "$work" "$expected_wav"
}
trap cleanup EXIT
"$build/src/cli/tonemak-cli" -q -o "$expected_wav" examples/HELLO.mzt

# The mirror from which this machine's apt installs bookworm itself (not its updates or security
# suites): the first such source in /etc/apt/sources.list and sources.list.d, in the one-line
# (*.list) or the deb822 (*.sources) format. Empty when apt has none.
mirror() {
    local etc=${1:-/etc/apt} lists=() stanzas=() found=""
    [[ -f $etc/sources.list ]] && lists+=("$etc/sources.list")
    lists+=("$etc"/sources.list.d/*.list)
    stanzas=("$etc"/sources.list.d/*.sources)
    if [[ ${#lists[@]} -gt 0 ]]; then
        found=$(sed -e 's/#.*//' -e 's/\[[^]]*\]//' "${lists[@]}" |
            awk '$1 == "deb" && $3 == "bookworm" && $2 ~ /^(https?|file):/ { print $2; exit }')
    fi
    if [[ -z "$found" && ${#stanzas[@]} -gt 0 ]]; then
        found=$(awk '
            function take() {
                if (!done && types ~ / deb / && suites ~ / bookworm / && enabled != "no" &&
                    uri ~ /^(https?|file):/) { print uri; done = 1 }
                types = ""; suites = ""; uri = ""; enabled = ""
            }
            FNR == 1 { take() }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { take(); next }
            tolower($1) == "types:" { $1 = ""; types = $0 " " }
            tolower($1) == "suites:" { $1 = ""; suites = $0 " " }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "enabled:" { enabled = tolower($2) }
            END { take() }
        ' "${stanzas[@]}")
    fi
    echo "$found"
}

# The checks, run inside the fresh system (or on this machine): both programs answer, the
# command line converts the example as the build does, the window starts on the example under
# Xvfb and keeps running until it is ended.
checks() {
    cat <<'EOF'
set -euo pipefail
cd /tmp/tape
echo "-- tonemak-cli --version: $(tonemak-cli --version)"
tonemak-cli -q HELLO.mzt
cmp HELLO.wav expected.wav
echo "-- tonemak-cli HELLO.mzt: HELLO.wav as the build writes it ($(stat -c %s HELLO.wav) bytes)"
# --play loads its module from the library folder: with no audio server to play to, the module
# itself says so.
status=0
PULSE_SERVER=unix:/nonexistent/native tonemak-cli -q --play HELLO.mzt 2>play.err || status=$?
if [[ $status -ne 1 ]] || ! grep -qx "tonemak-cli: error 68: Device unavailable (no audio output)" play.err; then
    echo "tonemak-cli --play without an audio server ended with $status:" >&2
    cat play.err >&2
    exit 1
fi
echo "-- tonemak-cli --play loads its module and finds no audio server"
version=$(tonemak --version)
echo "-- tonemak --version: $version"
[[ "$version" == "tonemak "* ]]
tonemak --help | grep -q -- "--version"
test -f /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf
status=0
timeout 5 xvfb-run -a -s "-screen 0 1024x768x24" tonemak HELLO.mzt 2>window.err || status=$?
if [[ $status -ne 124 ]]; then
    echo "the window ended by itself with status $status:" >&2
    cat window.err >&2
    exit 1
fi
echo "-- tonemak HELLO.mzt ran under Xvfb until it was ended"
for file in /usr/bin/tonemak /usr/bin/tonemak-cli \
            /usr/share/applications/org.tonemak.Tonemak.desktop \
            /usr/share/mime/packages/org.tonemak.Tonemak.xml \
            /usr/share/metainfo/org.tonemak.Tonemak.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/org.tonemak.Tonemak.svg \
            /usr/share/icons/hicolor/48x48/apps/org.tonemak.Tonemak.png \
            /usr/share/man/man1/tonemak.1.gz /usr/share/man/man1/tonemak-cli.1.gz; do
    dpkg -L tonemak | grep -qx "$file" || { echo "dpkg -L tonemak lacks $file" >&2; exit 1; }
done
dpkg -L tonemak | grep -Eq "^/usr/lib/(.*/)?tonemak/tonemak-cli-play.so$" ||
    { echo "dpkg -L tonemak lacks the module tonemak-cli-play.so" >&2; exit 1; }
echo "-- dpkg -L tonemak lists the programs, the play module, the desktop entry, the file types, the icon, the metainfo and the manual pages"
EOF
}

# Makes the fresh system; fails, saying why, where it cannot be made.
make_chroot() {
    [[ $(id -u) -eq 0 ]] || { echo "not root: no chroot"; return 1; }
    command -v debootstrap >/dev/null || { echo "debootstrap is not installed"; return 1; }
    echo "== debootstrap bookworm (minbase) from $source"
    if ! debootstrap --variant=minbase bookworm "$root" "$source" >"$work/debootstrap.log" 2>&1; then
        tail -5 "$work/debootstrap.log"
        echo "debootstrap could not make the system from $source"
        return 1
    fi
}

install_in_chroot() {
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    mkdir -p "$root/tmp/tape"
    cp "$package" "$root/tmp/"
    cp examples/HELLO.mzt "$root/tmp/tape/"
    cp "$expected_wav" "$root/tmp/tape/expected.wav"
    echo "== apt-get install ./$(basename "$package") (no recommended packages), and Xvfb to show the window"
    chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 sh -c "
        apt-get update -q >/dev/null &&
        apt-get install -y -q --no-install-recommends /tmp/$(basename "$package") >/tmp/apt.log 2>&1 &&
        apt-get install -y -q --no-install-recommends xvfb xauth >>/tmp/apt.log 2>&1" ||
        { tail -20 "$root/tmp/apt.log"; echo "the package did not install" >&2; exit 1; }
    checks >"$root/tmp/checks.sh"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        bash /tmp/checks.sh
}

on_this_machine() {
    echo "== falling back to installing the package on this machine"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "$package" xvfb xauth >/dev/null
    mkdir -p "$work/tape"
    cp examples/HELLO.mzt "$work/tape/"
    cp "$expected_wav" "$work/tape/expected.wav"
    checks | sed "s|/tmp/tape|$work/tape|" | bash
}

source=$(mirror)
if [[ -z "$source" ]]; then
    echo "no Debian bookworm mirror in this machine's apt sources (/etc/apt/sources.list," >&2
    echo "/etc/apt/sources.list.d/*.list or *.sources): the fresh system has nowhere to come from" >&2
    exit 1
fi
if make_chroot; then
    install_in_chroot
else
    on_this_machine
fi
echo "== the package installs and runs"
