#!/usr/bin/env bash
# Installs what running and building need and the machine lacks, builds both programs (no tests)
# and opens the window. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh run build
cmake --preset run >/dev/null
cmake --build --preset run
exec build/src/app/tonemak "$@"
