#!/usr/bin/env bash
# Runs the desktop tests again and again under a CPU load of its own and prints each test's failures: a check
# that the desktop tests wait on the events they need, not on how long a loaded machine takes. Not a test, and
# not part of CI.
# Usage: scripts/desktop-load.sh [-n RUNS] [-l LOADERS] [-j JOBS] [-R REGEX] [BUILD_DIR]
#   -n RUNS     passes over the desktop tests (20)
#   -l LOADERS  busy loops kept running throughout, one per core of the machine by default
#   -j JOBS     desktop tests run at once (1)
#   -R REGEX    only the desktop tests whose names match
# Each pass's output stays in BUILD_DIR/artifacts/desktop-load/. The busy loops end with the script, however
# it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=20
cores=$(getconf _NPROCESSORS_ONLN)
loaders=$cores
jobs=1
regex=
while getopts "n:l:j:R:h" option; do
    case $option in
    n) runs=$OPTARG ;;
    l) loaders=$OPTARG ;;
    j) jobs=$OPTARG ;;
    R) regex=$OPTARG ;;
    *)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-$root/build}" && pwd)
for n in "$runs" "$loaders" "$jobs"; do
    [[ $n =~ ^[0-9]+$ ]] || {
        echo "not a whole number: $n" >&2
        exit 2
    }
done
out=$build/artifacts/desktop-load
mkdir -p "$out"
rm -f "$out"/run-*.log

# The load: busy loops in subshells of this script, each ended by its process id. The pass under way runs in
# a process group of its own, ended with it when the script is stopped.
busy=()
running=
stop_load() {
    local pid
    [ -n "$running" ] && kill -TERM -- "-$running" 2>/dev/null
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}" $running; do wait "$pid" 2>/dev/null || true; done
    busy=()
    running=
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$loaders"); do
    (while :; do :; done) &
    busy+=($!)
done
echo "$loaders busy loops on $cores cores; $runs passes of the desktop tests, $jobs at a time"

declare -A ran failed
order=()
filter=(-L desktop)
[ -n "$regex" ] && filter+=(-R "$regex")
for ((k = 1; k <= runs; k++)); do
    log=$out/run-$k.log
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$(date +%s)
    (cd "$build" && exec setsid ctest "${filter[@]}" -j "$jobs" --timeout 900 --output-on-failure) >"$log" 2>&1 &
    running=$!
    wait "$running" || true
    running=
    # "  3/20 Test #452: Desktop.WindowList ..........   Passed    4.31 sec"
    lost=()
    while read -r name status; do
        [ -n "${ran[$name]+x}" ] || {
            order+=("$name")
            ran[$name]=0
            failed[$name]=0
        }
        ran[$name]=$((ran[$name] + 1))
        case $status in
        Passed | Skipped | "Not Run"*) ;;
        *)
            failed[$name]=$((failed[$name] + 1))
            lost+=("$name ($status)")
            ;;
        esac
    done < <(sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) \.*\** *\([A-Za-z][A-Za-z ]*[a-z]\).*/\1 \2/p' "$log")
    printf 'pass %d/%d (load %s at the start, %d s): ' "$k" "$runs" "$load" $(($(date +%s) - start))
    if [ ${#lost[@]} -eq 0 ]; then echo "no failures"; else printf '%s; ' "${lost[@]}" && echo; fi
done
stop_load

echo
echo "failures of each desktop test in $runs passes under $loaders busy loops:"
total=0
for name in "${order[@]}"; do
    printf '  %-78s %d of %d\n' "$name" "${failed[$name]}" "${ran[$name]}"
    total=$((total + failed[$name]))
done
echo "$total failures in all; the output of each pass is in $out"
[ "$total" -eq 0 ]
