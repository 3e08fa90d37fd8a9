# Sourced by the desktop tests: a private session bus, a temporary home and a private X server with a window
# manager and a compositor, every process ended by its id when the test ends.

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
    pids=()
    failures=0
    trap cleanup EXIT
}
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -"${end_signal:-TERM}" "${pids[i]}" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$home"
}
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Xvfb with one screen of SIZE (default 1280x800x24), exporting DISPLAY; its process id in $server.
start_x() {
    local numberfile=$home/display
    rm -f "$numberfile"
    Xvfb -displayfd 4 -screen 0 "${1:-1280x800x24}" -nolisten tcp 4>"$numberfile" 2>/dev/null &
    server=$!
    pids+=($server)
    for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
    [ -s "$numberfile" ] || {
        echo "SKIP: Xvfb did not start"
        exit 77
    }
    export DISPLAY=:$(head -n1 "$numberfile")
}

# openbox and xcompmgr on the X server started last.
start_openbox_composited() {
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    xcompmgr >/dev/null 2>&1 &
    pids+=($!)
}
