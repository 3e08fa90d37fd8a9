#!/usr/bin/env bash
# Installs what is needed, builds Kestrove and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
KESTROVE_BUILD_DIR="$root/build" "$root/scripts/build.sh"
echo "Kestrove is built in $root/build. The desktop program is not part of this build yet."
