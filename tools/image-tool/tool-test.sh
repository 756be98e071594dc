#!/bin/sh
# Checks of image-tool, one mode per ctest test:
#   convert  every seed image of the decoder's corpus converts to a PNG of the
#            same size, and texts render to PNG files
#   corrupt  a corrupt or missing image is refused with one line naming it,
#            exit status 1 and no output file; a bad command line gives 2
#   nofonts  without any font (an empty fontconfig configuration) a text is
#            refused the same way
# Usage: tool-test.sh MODE TOOL CORPUS WORKDIR
set -eu
mode=$1
tool=$2
corpus=$3
work=$4

fail() {
    echo "image-tool test: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"

# The image's size as image-tool reads it ("W x H").
size_of() {
    "$tool" info "$1" | sed -e 's/^.*: //' -e 's/,.*//'
}

# Runs the tool expecting a refusal: status $1, one line on stderr holding
# $2, nothing at $3 and no other file left in the work folder than those
# listed in $4.
refused() {
    want_status=$1
    want_text=$2
    output=$3
    shift 3
    rm -f "$work/stderr"
    set +e
    "$tool" "$@" > "$work/stdout" 2> "$work/stderr"
    status=$?
    set -e
    [ "$status" -eq "$want_status" ] || fail "$*: exit status $status, expected $want_status"
    [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "$*: expected one line, got: $(cat "$work/stderr")"
    grep -qF -- "$want_text" "$work/stderr" || fail "$*: the message does not name $want_text: $(cat "$work/stderr")"
    [ ! -e "$output" ] || fail "$*: $output was left behind"
}

# Only the files named remain in the work folder (no temporary files).
only_files() {
    actual=$(cd "$work" && ls -A | sort | tr '\n' ' ')
    [ "$actual" = "$*" ] || fail "the work folder holds '$actual', expected '$*'"
}

case "$mode" in
convert)
    count=0
    for seed in "$corpus"/*; do
        name=$(basename "$seed")
        out="$work/$name.png"
        "$tool" convert "$seed" "$out" > /dev/null || fail "cannot convert $name"
        [ -s "$out" ] || fail "no PNG made of $name"
        expected=$(size_of "$seed")
        actual=$(size_of "$out")
        [ "$expected" = "$actual" ] || fail "$name is $expected, its PNG $actual"
        count=$((count + 1))
    done
    [ "$count" -ge 10 ] || fail "only $count seed images in $corpus"
    "$tool" convert "$corpus/rgba.png" "$work/rgb.png" --rgb > /dev/null || fail "cannot convert to RGB"

    "$tool" text "$work/text.png" "Hello, world" --font Helvetica --size 24 --box 200 80 --align bottom-right \
        > /dev/null || fail "cannot render a text in a box"
    [ "$(size_of "$work/text.png")" = "200 x 80" ] || fail "the text bitmap is not the box's size"
    "$tool" text "$work/chalk.png" "Chalk" --font Chalkduster --size 30 > /dev/null || fail "cannot render in Chalkduster"
    [ -s "$work/chalk.png" ] || fail "no PNG of the Chalkduster text"
    echo "image-tool test: converted $count images, rendered 2 texts"
    ;;
corrupt)
    head -c 100 "$corpus/rgb.jpg" > "$work/corrupt.jpg"
    printf 'not an image at all' > "$work/random.png"
    refused 1 "corrupt.jpg" "$work/out.png" convert "$work/corrupt.jpg" "$work/out.png"
    refused 1 "random.png" "$work/out.png" convert "$work/random.png" "$work/out.png"
    refused 1 "missing.tiff" "$work/out.png" convert "$work/missing.tiff" "$work/out.png"
    refused 2 "out.jpg" "$work/out.jpg" convert "$corpus/rgba.png" "$work/out.jpg"
    refused 1 "no-folder/out.png" "$work/no-folder/out.png" convert "$corpus/rgba.png" "$work/no-folder/out.png"
    set +e
    "$tool" convert "$corpus/rgba.png" 2> /dev/null
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "a missing output name gives status $status, expected 2"
    only_files "corrupt.jpg random.png stderr stdout "
    echo "image-tool test: corrupt input refused"
    ;;
nofonts)
    cat > "$work/fonts.conf" << 'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig></fontconfig>
CONF
    FONTCONFIG_FILE="$work/fonts.conf"
    export FONTCONFIG_FILE
    refused 1 "out.png" "$work/out.png" text "$work/out.png" "Hello" --font Arial
    only_files "fonts.conf stderr stdout "
    echo "image-tool test: a text without fonts refused"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
