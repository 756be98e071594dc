#!/bin/sh
# The page images of the demo lessons beside the fixtures are what
# make-images draws from their scores today: each is drawn again into a
# scratch folder and must be the same file byte for byte, and a page image
# must exist for every page (no more, no fewer).
#   page-test.sh MAKE_IMAGES FIXTURES SCRATCH
# The committed files are written with
#   make-images page tests/fixtures/mxl/guitar.musicxml tests/fixtures/mxl/pages guitar
#   make-images page tests/fixtures/zml/repeat.zml tests/fixtures/zml/pages repeat
set -u
tool=$1
fixtures=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
check() {
    score=$1 pages=$2 stem=$3 count=$4
    if ! "$tool" page "$fixtures/$score" "$scratch" "$stem" >"$scratch/$stem.log" 2>&1; then
        echo "page-test: make-images failed on $score:"
        cat "$scratch/$stem.log"
        status=1
        return
    fi
    n=1
    while [ $n -le "$count" ]; do
        if ! cmp -s "$scratch/$stem$n.png" "$fixtures/$pages/$stem$n.png"; then
            echo "page-test: $pages/$stem$n.png differs from what make-images draws from $score"
            status=1
        fi
        n=$((n + 1))
    done
    if [ -e "$scratch/$stem$n.png" ] || [ -e "$fixtures/$pages/$stem$n.png" ]; then
        echo "page-test: $score has not $count pages"
        status=1
    fi
}
check mxl/guitar.musicxml mxl/pages guitar 2
check zml/repeat.zml zml/pages repeat 1
[ $status -eq 0 ] && echo "page-test: passed"
exit $status
