#!/bin/sh
# The window's main loop held by a lesson's first launch after start-up,
# against the same lesson launched again: the Release VLOne under
# VLONE_LAUNCH_GAPS=1 prints, when a launch's game shows, the longest gap
# of its main loop from the press on the page to the game. In a virtual X
# server (tests/e2e/under-desktop.sh: scratch HOME and XDG folders, a
# private bus) with the demo lesson site and a JACK server with the dummy
# backend, each run starts the application, presses the demo page's
# Practise on Study in A Minor as soon as the home page shows, leaves the
# game with its Exit, presses the same Practise again and leaves again
# (launch_gap.py). It prints each run's two longest gaps and their ratio,
# then the medians' ratio, and ends non-zero when the first launch's
# median is more than 1.5 times the second's.
#   bench/launch-gap/launch-gap.sh [BUILD-DIR [RUNS]]     (default build/release, 3)
# Build first: cmake --build build/release --target VLOne
# Exits 77 with one line when a tool is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
app="$build/proj.linux/Source/VLOne"
[ -x "$app" ] || { echo "launch-gap.sh: no $app (build VLOne)" >&2; exit 2; }
for tool in jackd jack_wait xdotool xwd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "launch-gap.sh: skipped: $tool is not installed (deps/apt/audio-engine.txt, deps/apt/e2e.txt)"
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-launch-gap-XXXXXX")
. "$root/tests/support/jack-dummy.sh"
cleanup() {
    jack_dummy_stop
    rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM
jack_dummy_start "vlgap$$" "$scratch/jackd.log" || exit 1

echo "launch-gap: $runs runs of VLOne ($app), two launches each ($(uptime | sed 's/.*load average/load average/'))"
sh "$root/tests/e2e/under-desktop.sh" --screen 1600x1000 "$scratch/desktop" \
    python3 -B "$here/launch_gap.py" "$scratch/desktop/run" "$app" "$runs"
