#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) from its seed corpus and fails on any crash,
# leak, sanitizer report, failed check or hang. New inputs that widen the coverage are kept in
# BUILD/fuzz-corpus/<target>, crashing inputs in BUILD/fuzz-artifacts/, each target's output in
# BUILD/fuzz-logs/<target>.log.
#   tests/fuzz/run.sh [SECONDS] [BUILD]       (BUILD: the clang build folder, default build-fuzz)
# The targets run side by side, as many at once as the machine has processors (TONEMAK_FUZZ_JOBS
# sets another number): each fuzzer is one process on one processor, so that every target gets
# its SECONDS of a processor to itself, however many run at once.
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
jobs=${TONEMAK_FUZZ_JOBS:-$(nproc)}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"
# Every target the build made (tonemak_fuzzer in CMakeLists.txt), so that a new one runs too.
targets=()
for program in "$build"/tests/fuzz/fuzz_*; do
    [[ -x "$program" && -f "$program" ]] && targets+=("${program##*/fuzz_}")
done
[[ ${#targets[@]} -gt 0 ]] || { echo "no fuzz targets in $build/tests/fuzz" >&2; exit 1; }

fuzz() {
    local target=$1 options
    case $target in
        load_mzt | load_dat) options=(-max_len=70000 -len_control=0) ;;
        load_hex) options=(-max_len=16384) ;;
        decoder) options=(-max_len=65536) ;;
        *) options=() ;;
    esac
    local corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" "${options[@]}" \
        "$corpus" "$seeds/$target" >"$build/fuzz-logs/$target.log" 2>&1
}

# Each target's status lands in a file of its own, read once all have ended.
statuses=$(mktemp -d)
trap 'rm -rf "$statuses"' EXIT
running=0
for target in "${targets[@]}"; do
    if [[ $running -ge $jobs ]]; then
        wait -n || true
        running=$((running - 1))
    fi
    (
        status=0
        fuzz "$target" || status=$?
        echo "$status" >"$statuses/$target"
    ) &
    running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
    log="$build/fuzz-logs/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [[ $(cat "$statuses/$target") -ne 0 ]]; then
        tail -n 60 "$log"
        echo "fuzz_$target: FAILED after ${runs:-?} executions (log: $log)" >&2
        failed+=("$target")
    else
        echo "fuzz_$target: ${runs} executions in ${seconds} s, no crash"
    fi
done
[[ ${#failed[@]} -eq 0 ]] || { echo "failed: ${failed[*]}" >&2; exit 1; }
