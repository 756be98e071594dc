#!/bin/sh
# Measures, in the real window, how long after a count-in click at the audio
# output its digit shows, and keeps the first pictures of each launch
# (click_to_digit.py says how). The application runs on the demo site in a
# desktop of its own (tests/e2e/under-desktop.sh) with a JACK server of its
# own on the dummy backend (tests/support/jack-dummy.sh). Run by hand:
#   cmake --build BUILD --target VLOne click-to-digit-probe click-to-digit-shim
#   tools/click-to-digit/click-to-digit.sh BUILD OUT [LAUNCHES [WIDTHxHEIGHT]]
# LAUNCHES (default 10) takes after a first one, the Ode and the study in
# turn, the window at its own size or WIDTHxHEIGHT (the screen is 1600 x
# 1000). The figures are printed and kept in OUT/desktop/run/report.txt.
set -u
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
build=$1
out=$2
launches=${3:-10}
size=${4:-}
app=$build/proj.linux/Source/VLOne
probe=$build/tools/click-to-digit/click-to-digit-probe
shim=$build/tools/click-to-digit/libclick-to-digit-shim.so
for tool in jackd jack_wait xdotool xwd xvfb-run; do
    command -v "$tool" >/dev/null 2>&1 || { echo "click-to-digit: $tool is not installed (deps/apt)"; exit 1; }
done
[ -x "$app" ] || { echo "click-to-digit: no application at $app"; exit 1; }
[ -x "$probe" ] || { echo "click-to-digit: no probe at $probe (build the target click-to-digit-probe)"; exit 1; }
mkdir -p "$out"
. "$project/tests/support/jack-dummy.sh"
trap jack_dummy_stop EXIT
trap "exit 1" INT TERM
jack_dummy_start "vlclick$$" "$out/jackd.log" || exit 1
sh "$project/tests/e2e/under-desktop.sh" --keyring --screen 1600x1000 "$out/desktop" \
    python3 -B "$here/click_to_digit.py" "$out/desktop/run" "$app" "$probe" "$launches" ${size:+--size "$size"} \
    $([ -f "$shim" ] && echo --shim "$shim")
