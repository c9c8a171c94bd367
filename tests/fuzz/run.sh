#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) from its seed corpus, one after the other, and
# fails on the first crash, leak, sanitizer report, failed check or hang. New inputs that widen the
# coverage are kept in BUILD/fuzz-corpus/<target>, crashing inputs in BUILD/fuzz-artifacts/.
#   tests/fuzz/run.sh [SECONDS] [BUILD]       (BUILD: the clang build folder, default build-fuzz)
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"

for target in load_mzt load_dat load_hex numeric header tape_signal decoder carry_units; do
    case $target in
        load_mzt | load_dat) options=(-max_len=70000 -len_control=0) ;;
        load_hex) options=(-max_len=16384) ;;
        decoder) options=(-max_len=65536) ;;
        *) options=() ;;
    esac
    corpus="$build/fuzz-corpus/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$corpus"
    status=0
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" "${options[@]}" \
        "$corpus" "$seeds/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log"
        echo "fuzz_$target: FAILED after ${runs:-?} executions (log: $log)" >&2
        exit 1
    fi
    echo "fuzz_$target: ${runs} executions in ${seconds} s, no crash"
done
