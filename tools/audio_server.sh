#!/usr/bin/env bash
# A private PulseAudio server with one null sink, for the tests that play through a real audio
# server and record what it played. Runs as root on a fresh machine as well as for a user.
#
#   tools/audio_server.sh start DIR [OWNER_PID]
#       starts a server whose socket is DIR/native and whose default sink is "tonemak_null"
#       (unsigned 8 bits, mono, 22,050 a second, so that the signal passes through unchanged;
#       its monitor is "tonemak_null.monitor"), waits until it answers and prints its process
#       id. The server ends when OWNER_PID (default: the caller) ends, or when it is killed.
#   tools/audio_server.sh check
#       starts one in a temporary folder, plays a second of silence to it, records it back and
#       stops it: tells whether this machine can run the audio tests.
set -euo pipefail

start() {
    local dir=$1 owner=${2:-$PPID}
    mkdir -p "$dir/runtime" "$dir/home"
    chmod 700 "$dir/runtime"
    cat >"$dir/server.pa" <<CONFIG
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=tonemak_null rate=22050 format=u8 channels=1
set-default-sink tonemak_null
CONFIG
    # Root is refused a per-user server unless it asks for one explicitly; a system-wide server
    # would need a system bus. Nothing is autospawned, saved or restored between runs.
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        setsid pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes -n -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
        </dev/null >/dev/null 2>&1 &
    local server=$!
    # Ends the server with its owner, so that a test that crashes leaves nothing running.
    (
        while kill -0 "$owner" 2>/dev/null && kill -0 "$server" 2>/dev/null; do sleep 1; done
        kill "$server" 2>/dev/null || true
    ) </dev/null >/dev/null 2>&1 &
    # Ready once it answers with its sink in place; a loaded machine may take many seconds.
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        if PULSE_SERVER="unix:$dir/native" pactl list short sinks 2>/dev/null |
            grep -q tonemak_null; then
            echo "$server"
            return 0
        fi
        if ! kill -0 "$server" 2>/dev/null; then break; fi
        sleep 0.1
    done
    kill "$server" 2>/dev/null || true
    echo "audio_server.sh: the server did not start; its log:" >&2
    cat "$dir/server.log" >&2 2>/dev/null || true
    return 1
}

check() {
    check_dir=$(mktemp -d)
    check_server=
    trap 'kill $check_server 2>/dev/null || true; rm -rf "$check_dir"' EXIT
    local dir=$check_dir
    check_server=$(start "$dir" $$)
    export PULSE_SERVER="unix:$dir/native"
    parec --format=u8 --rate=22050 --channels=1 --device=tonemak_null.monitor >"$dir/rec" &
    local recorder=$!
    head -c 22050 /dev/zero | tr '\0' '\200' |
        pacat --format=u8 --rate=22050 --channels=1 --device=tonemak_null
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    local recorded
    recorded=$(stat -c %s "$dir/rec")
    echo "audio server: pulseaudio $(pulseaudio --version | awk '{print $2}'), null sink, recorded $recorded bytes"
    [[ $recorded -gt 0 ]]
}

case "${1:-}" in
    start) start "${2:?DIR}" "${3:-}" ;;
    check) check ;;
    *) echo "usage: $0 start DIR [OWNER_PID] | check" >&2; exit 2 ;;
esac
