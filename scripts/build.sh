#!/usr/bin/env bash
# Configures and builds Kestrove into build/ (or $KESTROVE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTROVE_BUILD_DIR:-$root/build}
# A new build tree takes up to 4 GiB (the sanitizer build the most): say so plainly rather than let the
# compiler fail on a full disk halfway through.
if [ ! -d "$build" ]; then
    parent=$(dirname "$build")
    free=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
    if [ -n "$free" ] && [ "$free" -lt $((4 * 1024 * 1024)) ]; then
        echo "build.sh: only $((free / 1024)) MiB free under $parent; a build needs up to 4 GiB" >&2
        exit 1
    fi
fi
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DKESTROVE_WERROR=ON)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
# The load limit keeps parallel builds on a shared machine from thrashing.
cmake --build "$build" -j "$(nproc)" -- -l "$(nproc)"
