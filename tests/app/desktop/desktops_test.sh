#!/usr/bin/env bash
# The program on real desktops, one case per run: a private X server, window manager, compositor, dock or
# panel and a private session bus, all started here and ended here by process id.
# Usage: desktops_test.sh CASE PROGRAM INPUT_BOX OUTPUT_DIR
#   dock    openbox + xcompmgr + plank: snow lies on the visible top of the dock's plate
#   panel   xfwm4 + picom + tint2 at the bottom: snow lies along the top of the panel
#   dual    openbox + xcompmgr, two monitors of one size: each shows its own snow
#   drag    openbox + xcompmgr: the drift stays on a window dragged by its title bar
#   nocomp  openbox without a compositor, started hidden: the log says once why no snow shows
set -u
case=$1
program=$2
inputbox=$3
out=$4/$case
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need=(Xvfb openbox xterm xdotool xwininfo xprop xev import convert)
case $case in
dock) need+=(xcompmgr plank) ;;
panel) need+=(xfwm4 picom tint2) ;;
dual) need+=(xcompmgr xrandr) ;;
drag) need+=(xcompmgr) ;;
nocomp) ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
need_tools "${need[@]}"
mkdir -p "$out"
temp_home
# The desktop keeps its own plain picture, so that what is white on the screen is snow.
mkdir -p "$XDG_CONFIG_HOME/kestrove"
echo '{"wallpaperChoice": -2, "folderChoice": -2}' >"$XDG_CONFIG_HOME/kestrove/settings.json"
at_least() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v >= m) }'; }

size=1600x1000x24
[ "$case" = dual ] && size=3200x1000x24
start_x $size
if [ "$case" = dual ]; then
    xrandr --setmonitor left 1600/423x1000/265+0+0 screen >/dev/null 2>&1 &&
        xrandr --setmonitor right 1600/423x1000/265+1600+0 none >/dev/null 2>&1 || {
        echo "SKIP: the server takes no monitors"
        exit 77
    }
fi
if [ "$case" = panel ]; then
    start_window_manager xfwm4 --compositor=off || exit 1
else
    start_window_manager openbox --sm-disable || exit 1
fi
case $case in
dock | dual | drag) start_compositor xcompmgr || exit 1 ;;
panel) start_compositor picom --backend xrender --no-fading-openclose || exit 1 ;;
esac

# A window whose top edge holds snow; the two monitors stay empty, so only their seeds tell them apart.
win_listed() {
    win=$(xdotool search --onlyvisible --name '^win$' 2>/dev/null | head -n1)
    [ -n "$win" ] && listed "$win"
}
if [ "$case" != dual ]; then
    xterm -geometry 70x14+300+260 -bg '#203040' -fg white -title win &
    pids+=($!)
    wait_until 60 "the window to be listed" win_listed || exit 1
fi
xdotool mousemove 5 5

# The dock or panel, before the program starts.
case $case in
dock)
    mkdir -p "$XDG_CONFIG_HOME/plank/dock1/launchers"
    for a in debian-xterm debian-uxterm openbox tint2; do
        [ -f /usr/share/applications/$a.desktop ] || continue
        printf '[PlankDockItemPreferences]\nLauncher=file:///usr/share/applications/%s.desktop\n' $a \
            >"$XDG_CONFIG_HOME/plank/dock1/launchers/$a.dockitem"
    done
    plank >/dev/null 2>&1 &
    pids+=($!)
    class=plank
    ;;
panel)
    tint2 >/dev/null 2>&1 &
    pids+=($!)
    class=tint2
    ;;
esac
if [ -n "${class:-}" ]; then
    bar=
    bar_shown() {
        bar=$(xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1)
        [ -n "$bar" ] && "$inputbox" "$bar" >/dev/null 2>&1
    }
    wait_until 60 "$class to show" bar_shown || exit 1
    plate=
    wait_until 60 "$class to settle its place" same_again plate "$inputbox" "$bar" || exit 1
fi

flags=--hidden
"$program" $flags >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)

shot=$out/desktop.png
# White pixels (bright, white or bluish white) in a strip W x H at X,Y of the last screenshot.
white_px() {
    convert "$shot" -crop "$1x$2+$3+$4" +repage -colorspace Gray -threshold 62% -format '%[fx:mean*w*h]' info:
}
white_share() {
    convert "$shot" -crop "$1x$2+$3+$4" +repage -colorspace Gray -threshold 62% -format '%[fx:mean]' info:
}
# The frame of a window: client position less the decorations (the frame extents).
frame_of() {
    local id=$1 x y width extents
    x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *[0-9]*.*/\1 \3/p')
    read -r left top <<<"${extents:-0 0}"
    echo "$((x - left)) $((y - top)) $((width + 2 * left))"
}

if [ "$case" = nocomp ]; then
    wait_until 60 "the log to say why no snow shows" grep -q "no compositing manager" "$out/kestrove.log"
    sleep 5 # a repeat of the line would follow within a frame or two
    kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
    said=$(grep -c "no compositing manager" "$out/kestrove.log")
    echo "the reason was logged $said times"
    [ "$said" -eq 1 ] || fail "the log should say once why no snow shows (said $said times)"
    [ $failures -eq 0 ]
    exit
fi

# What each case waits for, from a new screenshot: snow on the plate's top edge, on both displays, or on the
# window's top. The snow settles in 10 to 30 s on a quiet machine; the checks below read the screenshot that
# showed it.
on_bar() {
    import -window root "$shot" || return 1
    read -r bx by bw bh < <("$inputbox" "$bar")
    at_least "$(white_share $((bw - 16)) 6 $((bx + 8)) $((by - 6)))" 0.5
}
on_both() {
    import -window root "$shot" || return 1
    at_least "$(white_px 1600 1000 0 0)" 1000 && at_least "$(white_px 1600 1000 1600 0)" 1000
}
on_window() {
    import -window root "$shot" || return 1
    read -r x top width < <(frame_of "$win")
    at_least "$(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))" 0.5
}
case $case in
dock | panel) wait_until 240 "snow on the top of $class" on_bar ;;
dual) wait_until 240 "snow on both displays" on_both ;;
drag) wait_until 240 "snow on the window" on_window ;;
esac
kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"

case $case in
dock | panel)
    read -r bx by bw bh < <("$inputbox" "$bar")
    # The strip just above the plate's (or panel's) top edge, inset from its ends.
    px=$(white_px $((bw - 16)) 6 $((bx + 8)) $((by - 6)))
    share=$(white_share $((bw - 16)) 6 $((bx + 8)) $((by - 6)))
    echo "$class top at $bx,$by (${bw}x$bh): $px white px above it ($share of the strip)"
    at_least "$share" 0.5 || fail "no snow on the top of $class ($px white px)"
    ;;
dual)
    # Each half's snow as a blurred mask: a frame's difference in timing between the two displays fades
    # out, flakes and drifts in other places do not.
    mask() { convert "$shot" -crop "1600x1000+$1+0" +repage -colorspace Gray -threshold 62% -blur 0x6 "$2"; }
    mask 0 "$home/left.png"
    mask 1600 "$home/right.png"
    left=$(white_px 1600 1000 0 0)
    right=$(white_px 1600 1000 1600 0)
    apart=$(compare -metric RMSE "$home/left.png" "$home/right.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
    echo "white px left $left, right $right; the halves' snow differs by $apart (blurred RMS)"
    at_least "$left" 1000 && at_least "$right" 1000 || fail "a display shows no snow"
    at_least "$apart" 0.005 || fail "both displays show the same snow (they differ by $apart)"
    ;;
drag)
    read -r x top width < <(frame_of "$win")
    share=$(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))
    echo "before the drag, snow above the window: $share"
    at_least "$share" 0.5 || fail "no snow on the window before the drag"
    # Grab the title bar, pull right and down, hold still with the button down, then let go.
    gx=$((x + 120))
    gy=$((top + 8))
    xdotool mousemove --sync "$gx" "$gy"
    xdotool mousedown 1
    for i in $(seq 30); do
        xdotool mousemove $((gx + 12 * i)) $((gy + 4 * i))
        sleep 0.016
    done
    moved() { read -r x top width < <(frame_of "$win") && [ "$x" -ge $((gx - 120 + 300)) ]; }
    wait_until 60 "the window to follow the pointer" moved
    wait_until 60 "the drift on the held window" on_window
    cp "$shot" "$out/held.png"
    read -r x top width < <(frame_of "$win")
    held=$(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))
    echo "held after the drag at $x,$top: snow above the window $held"
    at_least "$held" 0.5 || fail "the drift did not follow the dragged window ($held)"
    xdotool mouseup 1
    wait_until 60 "the drift on the window let go" on_window
    read -r x top width < <(frame_of "$win")
    after=$(white_share $((width - 40)) 3 $((x + 20)) $((top - 4)))
    body=$(white_share $((width - 40)) 3 $((x + 20)) $((top + 40)))
    echo "after letting go, snow above the window: $after, across its body: $body"
    at_least "$after" 0.5 || fail "the drift is not on the window after the drag ($after)"
    at_least 0.3 "$body" || fail "snow lies across the window's body ($body)"
    ;;
esac
echo "screenshot: $shot"
[ $failures -eq 0 ]
