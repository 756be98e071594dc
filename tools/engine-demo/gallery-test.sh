#!/bin/sh
# Runs the widget gallery of engine-demo in a virtual X server, drives the
# pointer with xdotool and checks, on screen dumps made with xwd and on
# what the listeners print:
#  - a click in the "Loop" check box (widget (10, 90, 95, 30), the window at
#    the screen's top left, one point per pixel) prints "gallery: check
#    Loop on" and fills its box: screen pixel (20, 105) turns white;
#  - a drag of the "Tempo" slider (widget (10, 160, 300, 30), range 30 to
#    280, step 5, at 120: the thumb at x 120) from x 121 to x 201 prints
#    "gallery: slider Tempo 190" last, and the thumb moves: pixel (198, 170)
#    shows what (119, 170) showed, and (119, 170) what (198, 170) showed.
# Each check polls for up to 20 s instead of guessing a delay.
# Usage: gallery-test.sh ENGINE_DEMO DUMP_FOLDER
set -eu
demo=$1
dumps=$2
if ! command -v xdotool >/dev/null 2>&1; then
    echo "skipped: xdotool (Debian xdotool) is not installed, the pointer cannot be driven"
    exit 77
fi
mkdir -p "$dumps"
rm -f "$dumps"/*.xwd "$dumps"/gallery.log
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
sh "$(dirname "$0")/../../tests/support/virtual-x.sh" 640x480 sh -c '
demo=$1
dumps=$2
log=$dumps/gallery.log
white="255 255 255"

pixel() {
    "$demo" --pixel "$1" "$2" "$3"
}

# wait_for NAME TEST: dumps the screen until TEST (a shell command that may
# read $dump) succeeds, for at most 20 s.
wait_for() {
    name=$1
    dump=$dumps/$name.xwd
    end=$(($(date +%s) + 20))
    while [ "$(date +%s)" -le $end ]; do
        if xwd -root -silent > "$dump" 2>/dev/null && eval "$2"; then
            return 0
        fi
        sleep 0.2
    done
    echo "$name: not seen in 20 s (last dump $dump)" >&2
    return 1
}

"$demo" --gallery --seconds 60 > "$log" 2>&1 &
pid=$!
status=0

# Drawn: the slider thumb (light) differs from the background beside it.
wait_for drawn "[ \"\$(pixel \"\$dump\" 119 170)\" != \"\$(pixel \"\$dump\" 198 170)\" ]" || status=1
if [ $status -eq 0 ]; then
    thumb=$(pixel "$dumps/drawn.xwd" 119 170)
    background=$(pixel "$dumps/drawn.xwd" 198 170)
    before_box=$(pixel "$dumps/drawn.xwd" 20 105)
    [ "$before_box" != "$white" ] || { echo "the Loop box is filled before the click" >&2; status=1; }

    xdotool mousemove 20 105
    sleep 0.2
    xdotool click 1
    wait_for checked "grep -q \"^gallery: check Loop on\$\" \"\$log\" && [ \"\$(pixel \"\$dump\" 20 105)\" = \"$white\" ]" ||
        status=1

    xdotool mousemove 121 175
    sleep 0.2
    xdotool mousedown 1
    x=121
    for step in 141 161 181 201; do
        xdotool mousemove "$step" 175
        sleep 0.1
    done
    # Moves back and forth by one pixel (both snap to 190) until the last
    # reported value is 190.
    jiggle_until_190() {
        end=$(($(date +%s) + 20))
        x=201
        while [ "$(date +%s)" -le $end ]; do
            [ "$(grep "^gallery: slider Tempo " "$log" | tail -n 1)" = "gallery: slider Tempo 190" ] && return 0
            x=$((401 - x))
            xdotool mousemove "$x" 175
            sleep 0.2
        done
        return 1
    }
    jiggle_until_190 || { echo "the slider never reported 190" >&2; status=1; }
    xdotool mouseup 1
    wait_for dragged "[ \"\$(pixel \"\$dump\" 198 170)\" = \"$thumb\" ] && [ \"\$(pixel \"\$dump\" 119 170)\" = \"$background\" ]" ||
        status=1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "--- what the gallery printed:"
grep "^gallery:" "$log" || true
if [ $status -ne 0 ]; then
    cat "$log" >&2
fi
exit $status
' sh "$demo" "$dumps"
echo "the check box and the slider answer the pointer"
