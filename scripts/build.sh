#!/usr/bin/env bash
# Configures and builds Kestrove into build/ (or $KESTROVE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTROVE_BUILD_DIR:-$root/build}
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DKESTROVE_WERROR=ON)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
# The load limit keeps parallel builds on a shared machine from thrashing.
cmake --build "$build" -j "$(nproc)" -- -l "$(nproc)"
