#!/usr/bin/env bash
# The program on a real X server: Xvfb + openbox + xcompmgr and a private session bus, all started here
# and ended here by process id. Usage: program_test.sh PROGRAM OUTPUT_DIR
set -u
program=$1
out=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xterm xdotool xprop xev xwininfo import convert dbus-send
mkdir -p "$out"
temp_home
# The desktop keeps its own plain picture, so that what is white on the screen is snow.
mkdir -p "$XDG_CONFIG_HOME/kestrove"
echo '{"wallpaperChoice": -2, "folderChoice": -2}' >"$XDG_CONFIG_HOME/kestrove/settings.json"
bundle=${KESTROVE_BUNDLE_ID:-org.kestrove.Kestrove}

start_x
start_openbox_composited
xterm -geometry 70x14+140+260 -title left -e sh -c 'cat > "$0"' "$home/typed" &
pids+=($!)
xterm -geometry 60x12+720+420 -title right &
pids+=($!)
shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
showing() { [ -n "$(shown "$1")" ]; }
both_listed() { showing left && showing right && listed "$(shown left)" && listed "$(shown right)"; }
wait_until 60 "the two xterms to be listed" both_listed || exit 1
left=$(shown left)
right=$(shown right)

"$program" --hidden >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)
wait_until 60 "the program to serve its bus object" served_on_bus "$bundle" show || exit 1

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
at_least() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v >= m) }'; }
# The snow along the top of both windows and the bottom of the screen in the screenshot: "left right bottom"
# shares.
snow_shares() {
    local id x top width shares=
    for id in $left $right; do
        read -r x top width < <(frame_top "$id")
        shares="$shares $(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))"
    done
    echo "$shares $(white_share 1200 4 40 794)"
}
settled() {
    local a b c
    import -window root "$out/desktop.png" || return 1
    read -r a b c < <(snow_shares) && at_least "$a" 0.5 && at_least "$b" 0.5 && at_least "$c" 0.5
}
# The snow settles in about 20 s on a quiet machine; the checks below read the screenshot that showed it.
wait_until 240 "snow on both windows and along the bottom" settled
kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
read -r above_left above_right bottom < <(snow_shares)
echo "snow above window $left: $above_left, above window $right: $above_right, along the bottom: $bottom"
at_least "$above_left" 0.5 || fail "no snow along the top of window $left ($above_left)"
at_least "$above_right" 0.5 || fail "no snow along the top of window $right ($above_right)"
at_least "$bottom" 0.5 || fail "no snow along the bottom of the screen ($bottom)"

# A click through the snow reaches the window under it.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
read -r x top width < <(frame_top "$right")
xdotool mousemove $((x + 40)) $((top + 60)) click 1
wait_until 60 "the click to focus the right window" focused "$right" || fail "the click did not reach the window under the snow"
read -r x top width < <(frame_top "$left")
xdotool mousemove $((x + 40)) $((top + 60)) click 1
wait_until 60 "the click to focus the left window" focused "$left" || fail "the click did not reach the window under the snow"
xdotool type --delay 20 "snowed in"
xdotool key Return
wait_until 60 "the typed line in the file" grep -q "snowed in" "$home/typed" || fail "typing did not reach the window"

# A second start hands over to the running one and ends by itself.
start=$(date +%s%N)
timeout 120 "$program" >"$out/second.log" 2>&1
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
echo "the second start ended with $rc after $ms ms"
[ $rc -eq 0 ] || fail "the second start ended with $rc"
wait_until 60 "the running program to show its settings" showing Kestrove || fail "the running program did not show its settings"
kill -0 "$kestrove" 2>/dev/null || fail "the second start ended the first"
import -window root "$out/settings.png"

# SIGTERM ends it in order.
kill -TERM "$kestrove"
gone() { ! kill -0 "$kestrove" 2>/dev/null; }
if ! wait_until 60 "the program to end after SIGTERM" gone; then
    fail "SIGTERM did not end the program within 60 s"
else
    wait "$kestrove"
    rc=$?
    [ $rc -eq 0 ] || fail "the program ended with $rc after SIGTERM"
fi
echo "screenshots: $out/desktop.png $out/settings.png"
[ $failures -eq 0 ]
