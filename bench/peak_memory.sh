#!/usr/bin/env bash
# The peak resident memory of tonemak-cli converting the largest image (a body of 64,437 bytes)
# at 1200 baud, by /usr/bin/time -v; the output is compared with the plain path's bytes.
# Usage: bench/peak_memory.sh [BUILD_FOLDER]   (default: build). Exits 1 when the target of
# 12 MB (12,288 kB) is missed or the output differs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
limit_kb=12288

if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is missing: run tools/deps.sh (Debian package time)" >&2
    exit 2
fi
for program in "$build/src/cli/tonemak-cli" "$build/bench/tonemak_bench_images"; do
    [[ -x $program ]] || { echo "$program is missing: build $build first" >&2; exit 2; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$build/bench/tonemak_bench_images" "$folder"
/usr/bin/time -v -o "$folder/time.txt" \
    "$build/src/cli/tonemak-cli" -q --baud 1200 -o "$folder/largest.wav" "$folder/largest.dat"

peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$folder/time.txt")
seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$folder/time.txt")
bytes=$(stat -c %s "$folder/largest.wav")

status=0
if cmp -s "$folder/largest.wav" "$folder/largest-plain-1200.wav"; then
    echo "output: $bytes bytes, identical to the plain path's"
else
    echo "output: $bytes bytes, DIFFERS from the plain path's"
    status=1
fi
if ((peak_kb <= limit_kb)); then
    verdict=met
else
    verdict=MISSED
    status=1
fi
echo "tonemak-cli peak RSS at 1200 baud: $peak_kb kB (limit $limit_kb kB: $verdict), wall $seconds"
exit $status
