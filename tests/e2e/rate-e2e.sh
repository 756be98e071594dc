#!/bin/sh
# The application's sound at the audio server's rate, and its word in the
# window when there is none (rate_e2e.py): the application on the demo
# lesson site, in a desktop of its own (under-desktop.sh, with a keyring),
# first with no sound server at all, then with a JACK server at 48000 Hz
# (the dummy backend, started by the test through
# tests/support/jack-dummy.sh), driven with xdotool.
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
