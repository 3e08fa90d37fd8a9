#!/usr/bin/env bash
# The whole program's cost on a software-rendered desktop: a private 1600x1000 Xvfb with openbox, xcompmgr
# and two xterms, the program at its defaults (or at --amount) under a private session bus and a private
# configuration folder. Prints the CPU of the process tree in % of one core over the measured seconds, the
# frame rate, fragment-shader invocations and primitives per frame from Mesa's HUD, and the resident memory
# (now and peak).
#
#   bench/desktop-cost.sh [--build DIR] [--amount A] [--warm S] [--seconds S] [--size WxH]
#                         [--command "CMD ..."]
#
# --command measures another program in place of Kestrove on the same desktop (no HUD figures unless it
# uses OpenGL).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
amount=""
warm=10
seconds=30
size=1600x1000
command=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --amount) amount=$2; shift 2 ;;
    --warm) warm=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --command) command=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    sleep 0.5
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -9 "${pids[i]}" 2>/dev/null || true; done
    [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp +extension GLX >/dev/null 2>&1 &
pids+=($!)
read -r -t 15 number <&"$fd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1
xterm -geometry 100x30+120+140 >/dev/null 2>&1 &
pids+=($!)
xterm -geometry 90x25+760+420 >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/config/kestrove" "$work/hud"
[ -n "$amount" ] && printf '{"amount": %s}\n' "$amount" >"$work/config/kestrove/settings.json"
export XDG_CONFIG_HOME=$work/config
export LIBGL_ALWAYS_SOFTWARE=1
if [ -z "$command" ]; then
    export GALLIUM_HUD=fps,ps-invocations,ia-primitives
    export GALLIUM_HUD_DUMP_DIR=$work/hud
    export GALLIUM_HUD_VISIBLE=false
    export GALLIUM_HUD_PERIOD=1
    dbus-run-session -- "$build/src/app/kestrove" --hidden >"$work/log" 2>&1 &
else
    # shellcheck disable=SC2086
    $command >"$work/log" 2>&1 &
fi
top=$!
pids+=($top)

# Every process under `top`, `top` included.
tree() {
    local all=("$top") queue=("$top") p
    while [ ${#queue[@]} -gt 0 ]; do
        p=${queue[0]}
        queue=("${queue[@]:1}")
        for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do
            all+=("$c")
            queue+=("$c")
        done
    done
    echo "${all[@]}"
}
# Clock ticks of CPU used by the tree (threads included, reaped children included).
ticks() {
    local sum=0 p fields
    for p in $(tree); do
        fields=$(sed 's/.*) //' /proc/"$p"/stat 2>/dev/null) || continue
        set -- $fields
        sum=$((sum + ${12} + ${13} + ${14} + ${15}))
    done
    echo "$sum"
}
memory() {
    local rss=0 hwm=0 p
    for p in $(tree); do
        r=$(awk '/^VmRSS/ {print $2}' /proc/"$p"/status 2>/dev/null || echo 0)
        h=$(awk '/^VmHWM/ {print $2}' /proc/"$p"/status 2>/dev/null || echo 0)
        rss=$((rss + ${r:-0}))
        hwm=$((hwm + ${h:-0}))
    done
    echo "$((rss / 1024)) $((hwm / 1024))"
}

sleep "$warm"
kill -0 "$top" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/log" >&2; exit 1; }
hz=$(getconf CLK_TCK)
hudStart=$(date +%s.%N)
t0=$(date +%s.%N)
c0=$(ticks)
sleep "$seconds"
c1=$(ticks)
t1=$(date +%s.%N)
read -r rss hwm <<<"$(memory)"
cpu=$(awk -v c="$((c1 - c0))" -v hz="$hz" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", 100 * c / hz / (b - a) }')

# The HUD writes one line per period: "time value"; keep the measured seconds' lines.
hud() {
    local f=$work/hud/$1
    [ -f "$f" ] || { echo "-"; return; }
    tail -n "$seconds" "$f" | awk '{ s += $NF; n++ } END { if (n) printf "%.0f", s / n; else print "-" }'
}
echo "cpu%=$cpu fps=$(hud fps) ps-invocations/frame=$(hud ps_invocations)" \
    "primitives/frame=$(hud ia_primitives) rss=${rss}MB peak=${hwm}MB"
