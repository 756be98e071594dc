#!/bin/sh
# A lesson end to end, as a player meets it: the application on the fake
# lesson site, in a desktop of its own (under-desktop.sh, with a keyring),
# its audio device a JACK server with the dummy backend (the shared helper
# tests/support/jack-dummy.sh), the take played into it by take-player. The
# checks are lesson_e2e.py's.
#   lesson-e2e.sh SOURCE_DIR WORK VLONE SCORETOOL VL_RENDER VL_EVAL VL_REC TAKE_PLAYER
# Exits 77 (skipped) with one line when the shared test data, a tool, or the
# application's game launch is missing. A failure keeps the logs under WORK
# (the site's, the application's, the take player's and jackd's) and prints
# them.
set -u
source_dir=$1
work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

lesson="$source_dir/../shared/testdata/notation-export/Unclaimed_Gift"
if [ ! -d "$lesson" ]; then
    echo "shared test data absent: $(cd "$source_dir/.." && pwd)/shared/testdata/notation-export/Unclaimed_Gift"
    exit 77
fi
# The page's "LaunchGame" must reach the score game: until the shell's
# launch hands the launch record to the scene launcher, no game can start.
if ! grep -qs "SCRLSceneLauncher" "$source_dir"/proj.linux/Source/*.cpp; then
    echo "skipped: the application cannot launch a game yet (proj.linux/Source does not use SCRLSceneLauncher)"
    exit 77
fi
for tool in jackd jack_wait gio; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (deps/apt/audio-engine.txt, deps/apt/e2e.txt)"
        exit 77
    fi
done

mkdir -p "$work"
. "$source_dir/tests/support/jack-dummy.sh"
trap jack_dummy_stop EXIT
trap "exit 1" INT TERM
jack_dummy_start "vle2e$$" "$work/jackd.log" || exit 1

sh "$here/under-desktop.sh" --keyring "$work/desktop" \
    python3 -B "$here/lesson_e2e.py" "$lesson" "$work/desktop/run" "$@"
status=$?
if [ $status -ne 0 ] && [ $status -ne 77 ]; then
    jack_dummy_report
fi
exit $status
