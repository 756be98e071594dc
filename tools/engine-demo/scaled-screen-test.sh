#!/bin/sh
# Runs engine-demo in a virtual X server on a screen scaled to 200 %
# (GDK_SCALE=2), where the GL view's framebuffer has twice as many pixels
# each way as the view has points. Checks, on screen dumps made with xwd:
#  - the picture fills the view: the 60-point square at the view's centre
#    covers screen pixels 260..379 x 180..299 of the 640 x 480 view, and
#    the rest of the view is black;
#  - a drag reaches what is drawn: after pressing and moving the pointer
#    (xdotool) to screen pixel (120, 380), the square is centred there.
# Each check polls the screen for up to 20 s instead of guessing a delay.
# Usage: scaled-screen-test.sh ENGINE_DEMO DUMP_FOLDER
set -eu
demo=$1
dumps=$2
if ! command -v xdotool >/dev/null 2>&1; then
    echo "skipped: xdotool (Debian xdotool) is not installed, the pointer cannot be driven"
    exit 77
fi
mkdir -p "$dumps"
rm -f "$dumps"/*.xwd
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
sh "$(dirname "$0")/../../tests/support/virtual-x.sh" 1280x1024 sh -c '
demo=$1
dumps=$2
magenta="255 0 255"
black="0 0 0"

# check FILE X Y COLOUR [X Y COLOUR ...]: every pixel has its colour.
check() {
    file=$1
    shift
    while [ $# -gt 0 ]; do
        [ "$("$demo" --pixel "$file" "$1" "$2")" = "$3" ] || return 1
        shift 3
    done
}

# poll NAME ACTION X Y COLOUR ...: runs ACTION and dumps the screen until
# the pixels match, for at most 20 s.
poll() {
    name=$1
    action=$2
    shift 2
    end=$(($(date +%s) + 20))
    while [ "$(date +%s)" -le $end ]; do
        $action
        xwd -root -silent > "$dumps/$name.xwd"
        if check "$dumps/$name.xwd" "$@"; then
            return 0
        fi
        sleep 0.2
    done
    echo "$name: the screen never showed the expected pixels; last dump $dumps/$name.xwd:" >&2
    while [ $# -gt 0 ]; do
        echo "  ($1, $2): $("$demo" --pixel "$dumps/$name.xwd" "$1" "$2"), expected $3" >&2
        shift 3
    done
    return 1
}

GDK_SCALE=2 "$demo" --seconds 60 &
pid=$!
status=0
poll drawn true \
    320 240 "$magenta" 262 182 "$magenta" 377 297 "$magenta" \
    257 177 "$black" 382 302 "$black" 10 10 "$black" 630 470 "$black" 160 360 "$black" || status=1
if [ $status -eq 0 ]; then
    xdotool mousemove 500 150
    sleep 0.2
    xdotool mousedown 1
    # Moves back and forth by one pixel so every round makes a motion event.
    x=120
    jiggle() {
        x=$((241 - x))
        xdotool mousemove "$x" 380
    }
    poll dragged jiggle 120 380 "$magenta" 320 240 "$black" 500 150 "$black" || status=1
    xdotool mouseup 1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
' sh "$demo" "$dumps"
echo "the picture fills the scaled view and the drag reaches the square"
