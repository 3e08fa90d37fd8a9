#!/usr/bin/env bash
# Installs what is needed (the build, runtime and test sets), builds, and runs every test: the normal build
# with the Debian package check among its tests, then the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then one short benchmark pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build runtime test

# Every C++ source is formatted as .clang-format says.
(cd "$root" && git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run --Werror)

jobs=$(nproc)
KESTROVE_BUILD_DIR="$root/build" "$root/scripts/build.sh" -DKESTROVE_TESTS=ON -DKESTROVE_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300)

KESTROVE_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DKESTROVE_SANITIZE=ON -DKESTROVE_TESTS=ON -DKESTROVE_BENCH=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -L unit --timeout 600)

"$root/build/bench/kestrove_bench" --benchmark_min_time=0.05 >/dev/null
echo "Benchmarks ran."
