#!/usr/bin/env bash
# The window program started where no window can be shown: each case must end with status 1,
# the one line below on standard error, nothing on standard output, and no core dump's abort.
#   no_display_test.sh TONEMAK EXAMPLES_DIR
set -uo pipefail
tonemak=$1
examples=$2
expected="tonemak: no X11 or Wayland display to show the window on; tonemak-cli converts, decodes and plays files without one (tonemak-cli --help)"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_RUNTIME_DIR=$folder/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A display number that no X server of this machine serves.
display=900
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done

failures=0
# check NAME [VARIABLE=VALUE...] [-- OPTION...]
check() {
    local name=$1
    shift
    local arguments=()
    while [[ $# -gt 0 && $1 != "--" ]]; do arguments+=("$1"); shift; done
    shift || true
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${arguments[@]}" "$tonemak" "$@" "$examples/HELLO.mzt" \
        >"$folder/out" 2>"$folder/err"
    local status=$?
    local err
    err=$(cat "$folder/err")
    if [[ $status -ne 1 || $err != "$expected" || -s $folder/out ]]; then
        echo "FAIL $name: status $status, standard error:"
        cat "$folder/err"
        echo "standard output:"
        cat "$folder/out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "no display named"
check "empty DISPLAY" DISPLAY=
check "X display without a server" DISPLAY=:$display
check "X platform chosen, no display" QT_QPA_PLATFORM=xcb
check "Wayland display without a compositor" WAYLAND_DISPLAY=tonemak-none-$$
check "X platform chosen on the command line" -- -platform xcb
check "X display without a server, on the command line" -- -display :$display
exit $((failures > 0))
