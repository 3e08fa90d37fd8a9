#!/usr/bin/env bash
# Installs what is needed, builds Kestrove and runs it (arguments pass through, e.g. --hidden).
# Set KESTROVE_PREFIX to install it there first and run the installed program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTROVE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
KESTROVE_BUILD_DIR="$build" "$root/scripts/build.sh"
program="$build/src/app/kestrove"
if [ -n "${KESTROVE_PREFIX:-}" ]; then
    cmake --install "$build" --prefix "$KESTROVE_PREFIX"
    program="$KESTROVE_PREFIX/bin/kestrove"
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "Kestrove needs an X11 desktop session (DISPLAY is not set)." >&2
    exit 1
fi
exec "$program" "$@"
