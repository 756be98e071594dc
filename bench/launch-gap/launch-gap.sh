#!/bin/sh
# The window's main loop held by a lesson's first launch, against the same
# lesson launched again, and the memory of a session of many lessons: the
# Release VLOne under VLONE_LAUNCH_GAPS=1 prints, when a launch's game
# shows, the longest gap of its main loop from the press on the page to the
# game. In a virtual X server (tests/e2e/under-desktop.sh: scratch HOME and
# XDG folders, a private bus) with the demo lesson site and a JACK server
# with the dummy backend, each run starts the application, presses the demo
# page's Practise on Study in A Minor as soon as the home page shows, leaves
# the game with its Exit, presses the same Practise again and leaves again,
# then does the same with a lesson of twelve pages at 2200 x 1700 (written
# at run time); one more start launches twelve lessons of
# their own names in turn, reading the resident memory after each
# (launch_gap.py). It prints each run's gaps and ratios, then the medians',
# and the memory after each lesson of the session; it ends non-zero when a
# lesson's first launch holds the main loop more than 1.5 times as long as
# its second (or 10 ms more, whichever is larger), or when the session's
# memory grows by more than 2 MB a lesson after the third.
#   bench/launch-gap/launch-gap.sh [BUILD-DIR [RUNS]]     (default build/release, 3)
# With LAUNCH_GAP_KEEP set, the run's logs are kept (its folder is named).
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
    [ -n "${LAUNCH_GAP_KEEP:-}" ] && echo "launch-gap: the run's files are kept in $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM
jack_dummy_start "vlgap$$" "$scratch/jackd.log" || exit 1

echo "launch-gap: $runs runs of VLOne ($app), two lessons launched twice each, and a session of twelve lessons ($(uptime | sed 's/.*load average/load average/'))"
sh "$root/tests/e2e/under-desktop.sh" --screen 1600x1000 "$scratch/desktop" \
    python3 -B "$here/launch_gap.py" "$scratch/desktop/run" "$app" "$runs"
