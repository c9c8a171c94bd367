#!/usr/bin/env bash
# Installs what is missing, builds Tonemak with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset werror >/dev/null
cmake --build --preset werror
ctest --preset werror -j "$(nproc)"
