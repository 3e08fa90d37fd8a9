#!/bin/sh
# Runs a command on a private session bus (with the system's services, gvfs among them) in a temporary home,
# so that gvfsd-metadata keeps its files there.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrove-bus-home-XXXXXX")
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP
status=0
dbus-run-session -- "$@" || status=$?
# gvfs may still be writing its files as the bus goes.
rm -rf "$home" 2>/dev/null || { sleep 1; rm -rf "$home" 2>/dev/null || true; }
exit $status
