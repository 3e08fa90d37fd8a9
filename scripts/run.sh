#!/usr/bin/env bash
# Installs what the program needs to build and run, builds it (without the tests) and runs it; arguments
# pass through (e.g. --hidden). With KESTROVE_PREFIX set it installs the program there first, stripped, and
# runs the installed copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTROVE_BUILD_DIR:-$root/build}

# An X display first: nothing is installed or built for a session the program cannot run in.
if [ -z "${DISPLAY:-}" ]; then
    if [ -n "${WAYLAND_DISPLAY:-}" ] || [ "${XDG_SESSION_TYPE:-}" = wayland ]; then
        echo "Kestrove needs an X11 display, and this Wayland session has none (no Xwayland: DISPLAY is not set)." >&2
    else
        echo "Kestrove needs an X11 desktop session (DISPLAY is not set)." >&2
    fi
    exit 1
fi

"$root/scripts/install-deps.sh" build runtime
KESTROVE_BUILD_DIR="$build" "$root/scripts/build.sh" -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF
program="$build/src/app/kestrove"
if [ -n "${KESTROVE_PREFIX:-}" ]; then
    cmake --install "$build" --prefix "$KESTROVE_PREFIX" --strip
    program="$KESTROVE_PREFIX/bin/kestrove"
fi
exec "$program" "$@"
