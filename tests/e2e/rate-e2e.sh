#!/bin/sh
# The application's sound at the audio server's rate, its word in the window
# when there is none, and the server's life while the application runs
# (rate_e2e.py): the application on the demo lesson site, in a desktop of
# its own (under-desktop.sh, with a keyring), first with no sound server at
# all, then with JACK servers (the dummy backend, started, stopped and
# started again under one name by the test through
# tests/support/jack-dummy.sh) at 48000 and 44100 Hz and one without a
# capture port, driven with xdotool.
#   rate-e2e.sh SOURCE_DIR WORK VLONE
# Exits 77 (skipped) with one line when a tool is missing. A failure keeps
# the logs under WORK (the site's, the application's and jackd's) and prints
# them.
set -u
source_dir=$1
work=$2
vlone=$3
here=$(cd "$(dirname "$0")" && pwd)

for tool in jackd jack_wait jack_rec xdotool xwd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (deps/apt/audio-engine.txt, deps/apt/e2e.txt," \
             "deps/apt/engine2d-platform.txt)"
        exit 77
    fi
done

mkdir -p "$work"
exec sh "$here/under-desktop.sh" --keyring --screen 1600x1000 "$work/desktop" \
    python3 -B "$here/rate_e2e.py" "$work/desktop/run" "$vlone"
