#!/bin/sh
# Takes the README's picture of the score game: the application on the demo
# lesson site, as ./run.sh starts them (tools/fake-lesson-site/demo-session.sh),
# in a desktop of its own (tests/e2e/under-desktop.sh: a virtual X server and
# scratch HOME and XDG folders) with a JACK server of its own on the dummy
# backend as its sound device (tests/support/jack-dummy.sh). The demo home
# page launches "Study in A Minor" in practice; after its countdown and
# count-in, once the cursor is in the second measure and the notes it has
# passed are marked, the application's window is captured (xwd, capture.py)
# and written as a PNG.
#   score-game.sh [APP] [OUT.png]
# APP defaults to the release build's VLOne (build it first:
# cmake --build build/release --target VLOne), OUT.png to docs/score-game.png.
# Exit status 0 with the picture written, 1 (with the logs) otherwise.
set -u
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
app=${1:-$project/build/release/proj.linux/Source/VLOne}
out=${2:-$project/docs/score-game.png}
case $out in /*) ;; *) out="$PWD/$out" ;; esac
for tool in xvfb-run xwd xdotool jackd jack_wait python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "score-game: $tool is not installed (deps/apt)"; exit 1; }
done
[ -x "$app" ] || { echo "score-game: no application at $app"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-shot-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
"$project/tests/e2e/under-desktop.sh" "$scratch/desktop" sh "$here/take-shot.sh" "$project" "$app" "$out"
status=$?
[ $status -eq 0 ] && echo "score-game: wrote $out"
exit $status
