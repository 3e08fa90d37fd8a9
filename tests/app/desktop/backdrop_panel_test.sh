#!/usr/bin/env bash
# The backdrop panel on a real X server (Xvfb + openbox + xcompmgr): what the server shows of it, its shade
# and a cross-fade. Usage: backdrop_panel_test.sh CHECK_PROGRAM
set -u
check=$1
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
need_tools Xvfb openbox xcompmgr
temp_home
start_x 1280x800x24
start_openbox_composited
QT_QPA_PLATFORM=xcb "$check" || fail "the panel's check"
exit $((failures > 0))
