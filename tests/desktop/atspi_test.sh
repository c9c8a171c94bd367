#!/usr/bin/env bash
# Runs atspi_test.py against the window program on a copy of the example, in a D-Bus session of
# its own under Xvfb:  atspi_test.sh TONEMAK EXAMPLES_DIR
# Debian's own python3 is named, for its GObject bindings (python3-gi, gir1.2-atspi-2.0).
set -euo pipefail
tonemak=$1
examples=$2
here=$(dirname "$0")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$examples/HELLO.mzt" "$folder/"
export XDG_RUNTIME_DIR=$folder/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$tonemak" "$folder/HELLO.mzt"
test -s "$folder/HELLO.wav"
