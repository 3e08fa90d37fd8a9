# Sourced by the desktop tests: a private session bus, a temporary home and a private X server with a window
# manager and a compositor, every process ended by its id when the test ends, and waits on what the tests
# need (a window listed, a compositor up, a method served).

# Runs the sourcing script again inside its own session bus; call as `in_test_bus "$@"` before anything else.
in_test_bus() {
    if [ -z "${KESTROVE_IN_TEST_BUS:-}" ]; then
        KESTROVE_IN_TEST_BUS=1 exec dbus-run-session -- "$0" "$@"
    fi
}

# Exits with the skip status unless every tool named is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "SKIP: $tool is missing"
            exit 77
        }
    done
}

# A temporary HOME with its XDG folders; `pids` collects what cleanup ends, last first, with the signal in
# $end_signal (TERM unless the script sets it); `fail` counts failures.
temp_home() {
    home=$(mktemp -d)
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # Services the test's bus starts on demand (the accessibility bus among them) would otherwise keep
    # their sockets under the real home, shared by every test running at the same time.
    if [ -n "${KESTROVE_IN_TEST_BUS:-}" ] && command -v dbus-update-activation-environment >/dev/null; then
        dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR ||
            echo "(the test bus kept its own environment for the services it starts)"
    fi
    pids=()
    failures=0
    trap cleanup EXIT
}
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -"${end_signal:-TERM}" "${pids[i]}" 2>/dev/null; done
    wait 2>/dev/null
    end_bus_services
    rm -rf "$home"
}
# Ends what the test's bus started on demand (a settings daemon writes its files into HOME as it ends, so
# it must end before HOME goes), and waits until each has.
end_bus_services() {
    [ -n "${KESTROVE_IN_TEST_BUS:-}" ] || return 0
    local name pid services=() i
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | sed -n 's/^ *string "\(:[^"]*\)"$/\1/p'); do
        pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
            sed -n 's/^ *uint32 \([0-9]*\)$/\1/p')
        [ -n "$pid" ] && [ "$pid" != $$ ] && kill -TERM "$pid" 2>/dev/null && services+=("$pid")
    done
    for pid in "${services[@]}"; do
        for ((i = 0; i < 500; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    done
}
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Xvfb with one screen of SIZE (default 1280x800x24), exporting DISPLAY; its process id in $server.
start_x() {
    local numberfile=$home/display
    rm -f "$numberfile"
    Xvfb -displayfd 4 -screen 0 "${1:-1280x800x24}" -nolisten tcp 4>"$numberfile" 2>"$home/xvfb.log" &
    server=$!
    pids+=($server)
    # Xvfb writes its display number once it listens; a loaded machine may take a while.
    for _ in $(seq 600); do
        [ -s "$numberfile" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$numberfile" ] || {
        kill -0 "$server" 2>/dev/null && fail "Xvfb did not give its display number within 60 s" && exit 1
        echo "SKIP: Xvfb did not start"
        exit 77
    }
    export DISPLAY=:$(head -n1 "$numberfile")
}

# Whether the X server started last still runs, and the end of what it said.
x_server_said() {
    if kill -0 "$server" 2>/dev/null; then echo "The X server on $DISPLAY still runs; it said:"; else
        echo "The X server on $DISPLAY has ended; it said:"
    fi
    tail -n 20 "$home/xvfb.log"
}

# Waits up to SECONDS for COMMAND to succeed, trying every 0.1 s; when it never does, says what was awaited
# and fails. A test waits on the event it needs, not on a guess of how long a loaded machine takes.
wait_until() {
    local seconds=$1 what=$2 deadline=$((SECONDS + $1))
    shift 2
    until "$@" >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "FAIL: waited $seconds s for $what"
            return 1
        fi
        sleep 0.1
    done
}

# For wait_until: whether COMMAND answers as it did at the last try, the answer kept in the variable named
# first; a new answer is kept and tried again half a second later. Waits until a place or a size settles.
same_again() {
    local -n kept=$1
    shift
    local now
    now=$("$@" 2>/dev/null) || return 1
    [ -n "$now" ] || return 1
    [ "$now" = "$kept" ] && return 0
    kept=$now
    sleep 0.5
    return 1
}

# Whether the window manager lists window ID (decimal or 0x...) among the windows it manages.
listed() {
    local w
    for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr ',' ' '); do
        [ $((w)) -eq $(($1)) ] && return 0
    done
    return 1
}
unlisted() { ! listed "$1"; }
wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Whether a compositing manager of that name holds the screen (xcompmgr and picom name their window so).
composites() { xwininfo -root -tree 2>/dev/null | grep -q "\"$1\": "; }

# Starts the window manager (its command line), its output in $home/wm.log, and waits until it manages new
# windows; its process id in $wm. Now and then, on a loaded machine, a running X server turns the window
# manager's connection away: it is started again then, three times at the most.
start_window_manager() {
    local try
    for try in 1 2 3; do
        "$@" >"$home/wm.log" 2>&1 &
        wm=$!
        pids+=($wm)
        wait_window_manager "$wm" && return 0
        kill -0 "$server" 2>/dev/null || return 1
        echo "(the window manager ended at try $try of 3 while the X server on $DISPLAY runs)"
    done
    return 1
}

# Waits until the window manager WM (a process id) manages new windows. It names itself on the root window
# before its main loop runs, and a window mapped in between may never be managed (its map request is lost),
# so a probe window is mapped again every two seconds until the window manager lists it; then it is closed.
# A window manager that ends first fails the wait at once, with what it said.
wm_named_or_gone() { wm_named || ! kill -0 "$1" 2>/dev/null; }
wait_window_manager() {
    wait_until 180 "the window manager to name itself on the root window" wm_named_or_gone "$1" || return 1
    wm_named || {
        echo "FAIL: the window manager ended before it named itself on the root window; it said:"
        sed -n '1,20p' "$home/wm.log"
        x_server_said
        return 1
    }
    xev -name kestrove-session-probe -geometry 16x16+0+0 >/dev/null 2>&1 &
    local probe=$! id= asked=$SECONDS deadline=$((SECONDS + 60))
    until [ -n "$id" ] && listed "$id"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            kill "$probe" 2>/dev/null
            wait "$probe" 2>/dev/null
            echo "FAIL: waited 60 s for the window manager to manage a new window"
            return 1
        fi
        if [ -z "$id" ]; then
            id=$(xdotool search --name '^kestrove-session-probe$' 2>/dev/null | head -n1)
            asked=$SECONDS
        elif [ $((SECONDS - asked)) -ge 2 ]; then
            xdotool windowmap "$id" 2>/dev/null
            asked=$SECONDS
        fi
        sleep 0.1
    done
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    wait_until 60 "the window manager to forget its closed probe window" unlisted "$id"
}

# Starts a compositing manager (its command line) and waits until it holds the screen.
start_compositor() {
    "$@" >/dev/null 2>&1 &
    pids+=($!)
    wait_until 60 "$1 to hold the screen" composites "$1"
}

# openbox and xcompmgr on the X server started last, each ready before this returns; exits the test when
# either does not come up.
start_openbox_composited() {
    start_window_manager openbox --sm-disable || exit 1
    start_compositor xcompmgr || exit 1
}

# Whether no program holds the bus name BUNDLE. A program that ended leaves the name only once the bus has
# seen its connection close: a start before that would hand over to it.
name_free() {
    ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}

# Waits until the program with the bundle identifier BUNDLE serves method METHOD on the session bus.
served_on_bus() {
    local bundle=$1 method=$2
    dbus-send --session --print-reply --dest="$bundle" "/$(echo "$bundle" | tr . / | tr - _)" \
        org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -q "method name=.$method."
}
