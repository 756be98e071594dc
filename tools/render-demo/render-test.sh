#!/bin/sh
# Draws every page of render-demo and checks each PNG it writes (decoded:
# the frame's size and more than a few colours; on the textures, grid,
# sprites, labels, widgets and periphery pages, every part made; on the widgets page
# the one image left missing on purpose named in one line), then that an unknown page,
# an unwritable output and bad arguments each give exit code 2, their
# message and no file.
set -u
# The leak check at exit can crash on a stale record of the GL drivers'
# thread-local blocks unless __tls_get_addr is left unwatched.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
demo=$1
dir=$2
pages="primitives layers panels textures grid sprites labels widgets periphery"
rm -rf "$dir"
mkdir -p "$dir"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for page in $pages; do
    out="$dir/$page.png"
    "$demo" "$page" "$out" >"$dir/$page.log" 2>&1
    status=$?
    cat "$dir/$page.log"
    [ "$status" -eq 0 ] || fail "page $page: exit code $status"
    [ -s "$out" ] || fail "page $page: no file $out"
    description=$("$demo" --describe "$out") || fail "page $page: $out does not decode"
    echo "$page: $description"
    size=${description%%,*}
    [ "$size" = "320 x 240" ] || fail "page $page: frame of $size, not 320 x 240"
    colours=$(echo "$description" | sed -n 's/^.*, \([0-9][0-9]*\) colours$/\1/p')
    [ -n "$colours" ] && [ "$colours" -gt 8 ] || fail "page $page: only ${colours:-no} colours"
    # The textures, grid, sprites, labels, widgets and periphery pages name any part
    # they could not make.
    if grep -Eq "(textures|grid|sprites|labels|widgets|periphery):" "$dir/$page.log"; then
        fail "page $page: $(grep -E "(textures|grid|sprites|labels|widgets|periphery):" "$dir/$page.log")"
    fi
done
# The gallery's image button without an image names its file, once.
[ "$(grep -c 'cannot load image' "$dir/widgets.log")" -eq 1 ] && grep -q 'missing\.png' "$dir/widgets.log" ||
    fail "page widgets: the missing image is not named once: $(cat "$dir/widgets.log")"

# refused NAME EXPECTED-MESSAGE FILE ARGS...: exit code 2, the message on
# stderr, and FILE not created.
refused() {
    name=$1
    message=$2
    file=$3
    shift 3
    "$demo" "$@" >"$dir/$name.out" 2>"$dir/$name.err"
    status=$?
    [ "$status" -eq 2 ] || fail "$name: exit code $status, not 2"
    grep -q "$message" "$dir/$name.err" || fail "$name: no \"$message\" in: $(cat "$dir/$name.err")"
    [ ! -e "$file" ] || fail "$name: $file was created"
    [ ! -s "$dir/$name.out" ] || fail "$name: printed to stdout"
    echo "$name: $(cat "$dir/$name.err")"
}

refused unknown-page 'unknown page "nosuchpage" (pages: primitives, layers, panels, textures, grid, sprites, labels, widgets, periphery)' "$dir/none.png" nosuchpage "$dir/none.png"
refused unwritable 'cannot write' "$dir/missing/out.png" primitives "$dir/missing/out.png"
refused not-png 'cannot write' "$dir/out.jpg" layers "$dir/out.jpg"
refused no-arguments 'usage: render-demo PAGE OUT.png' "$dir/none.png"
refused extra-argument 'usage: render-demo PAGE OUT.png' "$dir/none.png" primitives "$dir/none.png" more
refused describe-missing 'not a readable PNG' "$dir/none.png" --describe "$dir/none.png"
[ ! -e "$dir/missing" ] || fail "unwritable: the folder $dir/missing was created"
echo "render-demo: all checks passed"
