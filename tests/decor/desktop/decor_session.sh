# Sourced by the decoration's desktop tests, after tests/support/x_session.sh: waits on what the program
# changes, and Xfce's desktop picture as xfconf keeps it.

# Waits (30 s at most) until the command succeeds; fails with the message when it never does.
wait_until() {
    local _
    for _ in $(seq 300); do
        eval "$1" && return 0
        sleep 0.1
    done
    fail "$2 (waited 30 s)"
    return 1
}

# The picture xfconf names at a workspace's property base, and whether it is a scene picture of ours.
picture() { xfconf-query -c xfce4-desktop -p "$1/last-image" 2>/dev/null; }
scene_on() { case $(picture "$1") in "$XDG_DATA_HOME"/kestrove/Wallpapers/winter-*.jpg) return 0 ;; esac; return 1; }
