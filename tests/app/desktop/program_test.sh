#!/usr/bin/env bash
# The program on a real X server: Xvfb + openbox + xcompmgr and a private session bus, all started here
# and ended here by process id. Usage: program_test.sh PROGRAM OUTPUT_DIR
set -u
program=$1
out=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xterm xdotool import convert
mkdir -p "$out"
temp_home

start_x
start_openbox_composited
sleep 1
xterm -geometry 70x14+140+260 -title left -e sh -c 'cat > "$0"' "$home/typed" &
pids+=($!)
xterm -geometry 60x12+720+420 -title right &
pids+=($!)
for _ in $(seq 50); do [ "$(xdotool search --onlyvisible --class xterm 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.2; done
left=$(xdotool search --onlyvisible --name '^left$' | head -n1)
right=$(xdotool search --onlyvisible --name '^right$' | head -n1)
[ -n "$left" ] && [ -n "$right" ] || { echo "FAIL: the xterms did not appear"; exit 1; }

"$program" --hidden >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)
sleep "${KESTROVE_TEST_SETTLE:-25}"
kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"

import -window root "$out/desktop.png"

# The frame top of a window: its geometry less openbox's title bar (the frame extents).
frame_top() {
    local id=$1 x y width extents
    x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\), *[0-9]*.*/\1/p')
    echo "$x $((y - ${extents:-0})) $width"
}
# Share of bright, white or bluish-white pixels in a strip.
white_share() {
    convert "$out/desktop.png" -crop "$1x$2+$3+$4" +repage -colorspace Gray -threshold 62% -format '%[fx:mean]' info:
}
for id in $left $right; do
    read -r x top width < <(frame_top "$id")
    share=$(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))
    echo "snow above window $id (top $top): $share"
    awk -v s="$share" 'BEGIN { exit !(s >= 0.5) }' || fail "no snow along the top of window $id ($share)"
done
share=$(white_share 1200 4 40 794)
echo "snow along the bottom: $share"
awk -v s="$share" 'BEGIN { exit !(s >= 0.5) }' || fail "no snow along the bottom of the screen ($share)"

# A click through the snow reaches the window under it.
read -r x top width < <(frame_top "$right")
xdotool mousemove $((x + 40)) $((top + 60)) click 1
sleep 0.5
read -r x top width < <(frame_top "$left")
xdotool mousemove $((x + 40)) $((top + 60)) click 1
sleep 0.5
[ "$(xdotool getwindowfocus)" = "$left" ] || fail "the click did not reach the window under the snow"
xdotool type --delay 20 "snowed in"
xdotool key Return
sleep 0.5
grep -q "snowed in" "$home/typed" 2>/dev/null || fail "typing did not reach the window"

# A second start hands over to the running one and ends at once.
start=$(date +%s%N)
timeout 10 "$program" >"$out/second.log" 2>&1
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ $rc -eq 0 ] || fail "the second start ended with $rc"
[ $ms -lt 5000 ] || fail "the second start took $ms ms"
sleep 1
xdotool search --onlyvisible --name '^Kestrove$' >/dev/null || fail "the running program did not show its settings"
kill -0 "$kestrove" 2>/dev/null || fail "the second start ended the first"
import -window root "$out/settings.png"

# SIGTERM ends it in order.
kill -TERM "$kestrove"
for _ in $(seq 100); do kill -0 "$kestrove" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$kestrove" 2>/dev/null; then
    fail "SIGTERM did not end the program within 10 s"
else
    wait "$kestrove"
    rc=$?
    [ $rc -eq 0 ] || fail "the program ended with $rc after SIGTERM"
fi
echo "screenshots: $out/desktop.png $out/settings.png"
[ $failures -eq 0 ]
