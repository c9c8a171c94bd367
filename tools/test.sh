#!/usr/bin/env bash
# Installs what building and testing need and the machine lacks, builds Tonemak with warnings as
# errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh run build test
cmake --preset werror >/dev/null
cmake --build --preset werror
ctest --preset werror -j "$(nproc)"
