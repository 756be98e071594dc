#!/bin/sh
# Runs a test program that opens GTK windows in a virtual X server of its
# own (tests/support/virtual-x.sh). Exits 77 (skipped) when the server
# is not installed.
#   run-under-xvfb.sh PROGRAM [ARGS...]
set -eu

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "skipped: xvfb-run is not installed (Debian packages xvfb, xauth)"
    exit 77
fi
# GTK keeps caches for the life of the process: they are no leaks of ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export GDK_BACKEND=x11
# No accessibility bus in the virtual server.
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
exec sh "$(dirname "$0")/../../../support/virtual-x.sh" 800x600 "$@"
