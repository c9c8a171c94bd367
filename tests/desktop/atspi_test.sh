#!/usr/bin/env bash
# Runs atspi_test.py against the window program on a copy of the example, in a D-Bus session of
# its own under an X server of its own:  atspi_test.sh TONEMAK EXAMPLES_DIR
# Debian's own python3 is named, for its GObject bindings (python3-gi, gir1.2-atspi-2.0).
set -euo pipefail
tonemak=$1
examples=$2
here=$(dirname "$0")
folder=$(mktemp -d)
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
cp "$examples/HELLO.mzt" "$folder/"
export XDG_RUNTIME_DIR=$folder/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME=$folder/config  # the window as it first starts, not as the user left it

# The server picks a free display itself and writes its number once it accepts clients
# (-displayfd), so that tests and sessions running at the same time cannot take one another's
# display, as a display chosen beforehand by looking for a free lock file can. It does not reset
# when its last client leaves: the accessibility bus's launcher connects and leaves at start-up,
# and a window connecting during such a reset was refused.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$folder/xvfb.log" 2>&1 &
xvfb=$!
display=
for _ in $(seq 300); do
    if read -r -t 0.1 display <&"$fd" && [[ -n $display ]]; then break; fi
    kill -0 "$xvfb" 2>/dev/null || { cat "$folder/xvfb.log" >&2; exit 1; }
done
[[ -n $display ]] || { echo "Xvfb gave no display within 30 s" >&2; exit 1; }
export DISPLAY=:$display

dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$tonemak" "$folder/HELLO.mzt"
test -s "$folder/HELLO.wav"
