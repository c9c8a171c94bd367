#!/usr/bin/env bash
# Installs what building and testing need and the machine lacks, builds Tonemak with warnings as
# errors and runs every test:
#   tools/test.sh [PRESET]      (default werror; CI also runs sanitize)
# The tests make their temporary files in a folder of the run's own, removed at the end; what
# they leave there is named.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-werror}
tools/deps.sh run build test
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Qt makes its runtime folder under the temporary folder when the session names none.
mkdir -m 700 "$scratch/runtime"
status=0
TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch/runtime ctest --preset "$preset" -j "$(nproc)" ||
    status=$?
left=$(find "$scratch" -mindepth 1 -maxdepth 1 ! -name runtime -printf '%f\n')
if [[ -n "$left" ]]; then
    echo "warning: the tests left behind in the temporary folder (removed now):" >&2
    echo "$left" >&2
fi
exit "$status"
