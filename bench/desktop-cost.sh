#!/usr/bin/env bash
# The whole program's cost on a software-rendered desktop: a private Xvfb (1600x1000 unless told) with
# openbox, xcompmgr and 2, 10 and 20 xterms, the program at its defaults under a private session bus and a
# private configuration folder. For every window count it runs the program and a comparison side by side,
# interleaved (A B, B A, A B, ...), and prints per run the CPU of the process tree in % of one core, the
# X server's CPU, the frame rate, fragment-shader invocations and primitives per frame from Mesa's HUD,
# and the memory (RSS, PSS, private, peak RSS); then per window count the medians, the spreads and the
# ratios of the pairs.
#
#   bench/desktop-cost.sh [--build DIR] [--against "CMD ..."] [--visitors] [--pairs N]
#                         [--windows "2 10 20"] [--warm S] [--seconds S] [--size WxH] [--amount A]
#                         [--display N] [--cold]
#
# --against   the comparison: any other command run on the same desktop, bus and settings folder (no HUD
#             figures unless it draws with OpenGL). `env LP_NUM_THREADS=2 build/src/app/kestrove --hidden`
#             compares a setting of our own, another build's program an earlier version.
# --visitors  calls every visitor in (snowman, sleigh, Yeti, cable car, plow, again and again) while the
#             program is measured, and while the comparison is, if it answers on the program's bus name;
#             without --against the comparison is the program at its defaults.
# Without either, the program alone is measured --pairs times.
# --display   the X display number to run on (else the first free one the X server finds).
# --cold      empties each side's shader cache before every run: a first start's figures. Without it each
#             side's private cache is filled by one start before the first measured one, as from a user's
#             second start on (the machine's own cache is never read or written).
#
# Someone seems to be at the desk (the X server's idle time is reset every 5 s), so no idle takeover
# starts. Every process it starts (X server, window manager, compositor, terminals, bus, programs and
# whatever they started) is ended by its process id before it exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
amount=""
warm=10
seconds=30
size=1600x1000
against=""
visitors=0
pairs=3
windows="2 10 20"
display=""
cold=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --amount) amount=$2; shift 2 ;;
    --warm) warm=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    --visitors) visitors=1; shift ;;
    --pairs) pairs=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "unknown option $1 (--help lists them)" >&2; exit 2 ;;
    esac
done
for tool in Xvfb openbox xcompmgr xterm xdotool xprop xset dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
program=$build/src/app/kestrove
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
bundle=org.kestrove.Kestrove
object=/$(echo "$bundle" | tr . / | tr - _)
width=${size%x*}
height=${size#*x}

work=$(mktemp -d)
session=() # the desktop's processes, ended last first
run=()     # the measured program's process tree
# Every process below `1`, `1` included (descendants first found, breadth first).
tree() {
    local all=("$1") queue=("$1") p c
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
# Ends the given processes by id: TERM, up to 5 s to go, then KILL.
end() {
    [ $# -gt 0 ] || return 0
    kill "$@" 2>/dev/null || true
    for _ in $(seq 50); do
        local alive=0 p
        for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ $alive = 0 ] && return 0
        sleep 0.1
    done
    kill -9 "$@" 2>/dev/null || true
}
stopRun() {
    [ ${#run[@]} -gt 0 ] || return 0
    # The tree as it stands now: children the program started go too.
    local all=()
    read -r -a all <<<"$(tree "${run[0]}")"
    end "${all[@]}" "${run[@]}"
    wait "${run[0]}" 2>/dev/null || true
    run=()
}
stopSession() {
    stopRun
    local i
    for ((i = ${#session[@]} - 1; i >= 0; i--)); do end "${session[i]}"; done
    session=()
}
cleanup() {
    stopSession
    [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The private desktop with `1` terminals; exports DISPLAY and the bus address.
startSession() {
    local count=$1 fd number
    exec {fd}<> <(:)
    # shellcheck disable=SC2086
    Xvfb ${display:+:$display} -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp +extension GLX \
        >/dev/null 2>&1 &
    session+=($!)
    xserver=$!
    read -r -t 15 number <&"$fd" || { echo "Xvfb did not start" >&2; exit 1; }
    exec {fd}>&-
    export DISPLAY=":$number"
    local line
    while read -r line; do
        if [[ $line =~ ^[0-9]+$ ]]; then session+=("$line"); else export DBUS_SESSION_BUS_ADDRESS=$line; fi
    done < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    openbox --sm-disable >/dev/null 2>&1 &
    session+=($!)
    xcompmgr >/dev/null 2>&1 &
    session+=($!)
    # Terminals mapped before the window manager is up may never be shown.
    local up=0
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { up=1; break; }
        sleep 0.1
    done
    [ $up = 1 ] || { echo "the window manager did not start" >&2; exit 1; }
    # Two terminals where the first figures put them, then a spread of overlapping ones, each started
    # once the one before is shown, so that they stack in the same order every time (each wait
    # generously bounded: the machine may be loaded).
    local i geometry shown=0
    for ((i = 0; i < count; i++)); do
        case $i in
        0) geometry=100x30+120+140 ;;
        1) geometry=90x25+760+420 ;;
        *) geometry=$((64 + i * 17 % 50))x$((16 + i * 7 % 16))+$((30 + i * 149 % (width - 700)))+$((40 + i * 97 % (height - 480))) ;;
        esac
        xterm -geometry "$geometry" >/dev/null 2>&1 &
        session+=($!)
        for _ in $(seq 300); do
            shown=$({ xdotool search --onlyvisible --class xterm 2>/dev/null || true; } | wc -l)
            [ "$shown" -gt "$i" ] && break
            sleep 0.1
        done
        [ "$shown" -gt "$i" ] || { echo "only $shown of $count terminals were shown" >&2; exit 1; }
    done
    # Someone is at the desk: the idle takeover and the idle director stay away.
    while xset s reset 2>/dev/null; do sleep 5; done &
    session+=($!)
}

# Clock ticks of CPU used by the given processes (threads and reaped children included).
ticks() {
    local sum=0 p fields
    for p in "$@"; do
        fields=$(sed 's/.*) //' /proc/"$p"/stat 2>/dev/null) || continue
        set -- $fields
        sum=$((sum + ${12} + ${13} + ${14} + ${15}))
    done
    echo "$sum"
}
# RSS, PSS, private and peak RSS of the given processes, in MB.
memory() {
    local p
    for p in "$@"; do
        [ -r /proc/"$p"/smaps_rollup ] || continue
        awk '/^Rss:/ {r += $2} /^Pss:/ {s += $2} /^Private_(Clean|Dirty):/ {v += $2}
             END {print r + 0, s + 0, v + 0}' /proc/"$p"/smaps_rollup
        awk '/^VmHWM/ {print "peak", $2}' /proc/"$p"/status
    done | awk '$1 == "peak" {h += $2; next} {r += $1; s += $2; v += $3}
                END {printf "%.0f %.0f %.0f %.0f\n", r / 1024, s / 1024, v / 1024, h / 1024}'
}
# The HUD writes one line per period, "time value"; the mean of the measured seconds' lines.
hud() {
    local f=$work/hud/$1
    [ -s "$f" ] || { echo "-"; return; }
    tail -n "$seconds" "$f" | awk '{ s += $NF; n++ } END { if (n) printf "%.0f", s / n; else print "-" }'
}
film() {
    dbus-send --session --print-reply --dest="$bundle" "$object" "$bundle.film" string:"$1" >/dev/null 2>&1 || true
}
callVisitors() {
    local action
    for action in snowman santa yeti cableCar plow snowman; do film "$action"; done
}

# Runs one side: `ours` (the program) or `other` (the comparison command), with visitors when `2` is 1;
# leaves its figures in `result`, one line of "key=value". With `3` set to "fill" it only starts the side
# for the warming time, to fill its shader cache, and measures nothing.
measure() {
    local side=$1 withVisitors=$2 only=${3:-}
    rm -rf "$work/config" "$work/hud"
    mkdir -p "$work/config/kestrove" "$work/hud"
    local settings="{\"filmRemote\": true"
    [ -n "$amount" ] && settings+=", \"amount\": $amount"
    echo "$settings}" >"$work/config/kestrove/settings.json"
    [ $cold = 1 ] && rm -rf "$work/cache/$side"
    mkdir -p "$work/cache/$side"
    export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache/$side LIBGL_ALWAYS_SOFTWARE=1
    export GALLIUM_HUD=fps,ps-invocations,ia-primitives GALLIUM_HUD_DUMP_DIR=$work/hud
    export GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1
    if [ "$side" = ours ]; then
        "$program" --hidden >"$work/log" 2>&1 &
    else
        # shellcheck disable=SC2086
        $against >"$work/log" 2>&1 &
    fi
    run=($!)
    local top=$!
    local elapsed=0
    if [ "$withVisitors" = 1 ]; then
        for _ in $(seq 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
                string:"$bundle" 2>/dev/null | grep -q true && break
            sleep 0.1
        done
        callVisitors
    fi
    sleep "$warm"
    kill -0 "$top" 2>/dev/null || { echo "the $side program ended early:" >&2; cat "$work/log" >&2; exit 1; }
    if [ "$only" = fill ]; then
        stopRun
        return
    fi
    local hz t0 t1 c0 c1 x0 x1 all=()
    hz=$(getconf CLK_TCK)
    read -r -a all <<<"$(tree "$top")"
    t0=$(date +%s.%N)
    c0=$(ticks "${all[@]}")
    x0=$(ticks "$xserver")
    while [ "$elapsed" -lt "$seconds" ]; do
        local step=$((seconds - elapsed < 8 ? seconds - elapsed : 8))
        sleep "$step"
        elapsed=$((elapsed + step))
        [ "$withVisitors" = 1 ] && [ "$elapsed" -lt "$seconds" ] && callVisitors
    done
    kill -0 "$top" 2>/dev/null || { echo "the $side program ended while measured:" >&2; cat "$work/log" >&2; exit 1; }
    read -r -a all <<<"$(tree "$top")"
    c1=$(ticks "${all[@]}")
    x1=$(ticks "$xserver")
    t1=$(date +%s.%N)
    local rss pss private peak
    read -r rss pss private peak <<<"$(memory "${all[@]}")"
    stopRun
    result="$(awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v hz="$hz" -v a="$t0" -v b="$t1" \
        'BEGIN { printf "cpu=%.1f xserver=%.1f", 100 * c / hz / (b - a), 100 * x / hz / (b - a) }')"
    result+=" fps=$(hud fps) fragments=$(hud ps_invocations) primitives=$(hud ia_primitives)"
    result+=" rss=$rss pss=$pss private=$private peak=$peak"
}

# The value of `key` in a "key=value ..." line.
field() { tr ' ' '\n' <<<"$2" | awk -F= -v k="$1" '$1 == k { print $2 }'; }
# "median (min–max)" of numbers on stdin; "-" when there are none.
spread() {
    sort -g | awk '$1 != "-" { v[n++] = $1 } END {
        if (!n) { print "-"; exit }
        m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2
        if (n == 1) print f(m); else print f(m) " (" f(v[0]) "–" f(v[n - 1]) ")" }
        function f(x) { return x >= 1000 || x <= -1000 ? sprintf("%.0f", x) : sprintf("%.3g", x) }'
}

a=ours
b=""
if [ -n "$against" ]; then b=other; elif [ $visitors = 1 ]; then b=default; fi
label() { case $1 in ours) [ $visitors = 1 ] && echo "kestrove+visitors" || echo kestrove ;;
    other) echo comparison ;; default) echo kestrove ;; esac; }
side() { case $1 in ours) measure ours "$visitors" ;; other) measure other "$visitors" ;; default) measure ours 0 ;; esac; }

keys="cpu xserver fps fragments primitives rss pss private peak"
summary=()
filled=$cold
for count in $windows; do
    startSession "$count"
    if [ $filled = 0 ]; then
        measure ours 0 fill
        [ -n "$against" ] && measure other 0 fill
        filled=1
    fi
    results_a=()
    results_b=()
    for ((p = 1; p <= pairs; p++)); do
        order=("$a")
        if [ -n "$b" ]; then
            ((p % 2)) && order=("$a" "$b") || order=("$b" "$a")
        fi
        for s in "${order[@]}"; do
            side "$s"
            line=$result
            echo "windows=$count pair=$p $(label "$s") $line"
            if [ "$s" = "$a" ]; then results_a+=("$line"); else results_b+=("$line"); fi
        done
    done
    stopSession
    for k in $keys; do
        row="windows=$count $k: $(label "$a") $(for l in "${results_a[@]}"; do field "$k" "$l"; done | spread)"
        if [ -n "$b" ]; then
            row+="; $(label "$b") $(for l in "${results_b[@]}"; do field "$k" "$l"; done | spread)"
            row+="; ratio $(for ((i = 0; i < ${#results_a[@]}; i++)); do
                x=$(field "$k" "${results_a[i]}")
                y=$(field "$k" "${results_b[i]}")
                awk -v x="$x" -v y="$y" 'BEGIN { if (x != "-" && y != "-" && y + 0 > 0) printf "%.3f\n", x / y }'
            done | spread)"
        fi
        summary+=("$row")
    done
done
echo
printf '%s\n' "${summary[@]}"
