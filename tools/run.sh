#!/usr/bin/env bash
# Installs what is missing, builds Tonemak and opens its window. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/src/app/tonemak "$@"
