#!/bin/sh
# A window test's driver (DRIVER, a Python script beside this one) run
# against the application in a desktop of its own (under-desktop.sh, with a
# keyring, on a 1600 x 1000 screen), its audio device a JACK server with the
# dummy backend (tests/support/jack-dummy.sh), driven with xdotool: the
# practice session (session_e2e.py) and the launch from the page
# (launch_e2e.py).
#   window-e2e.sh SOURCE_DIR WORK VLONE DRIVER
# Exits 77 (skipped) with one line when a tool is missing. A failure keeps
# the logs under WORK (the site's, the application's and jackd's) and prints
# them.
set -u
source_dir=$1
work=$2
vlone=$3
driver=$4
here=$(cd "$(dirname "$0")" && pwd)

for tool in jackd jack_wait xdotool xwd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (deps/apt/audio-engine.txt, deps/apt/e2e.txt, deps/apt/engine2d-platform.txt)"
        exit 77
    fi
done

mkdir -p "$work"
. "$source_dir/tests/support/jack-dummy.sh"
trap jack_dummy_stop EXIT
trap "exit 1" INT TERM
jack_dummy_start "vlwindow$$" "$work/jackd.log" || exit 1

sh "$here/under-desktop.sh" --keyring --screen 1600x1000 "$work/desktop" \
    python3 -B "$here/$driver" "$work/desktop/run" "$vlone"
status=$?
if [ $status -ne 0 ] && [ $status -ne 77 ]; then
    jack_dummy_report
fi
exit $status
