#!/bin/sh
# The committed page images of the demo lessons and of the test fixtures
# are what make-images draws from their scores today: each is drawn again
# into a scratch folder and must be the same file byte for byte, and a page
# image must exist for every page (no more, no fewer).
#   page-test.sh MAKE_IMAGES SCRATCH SCORE PAGES STEM COUNT [SCORE PAGES STEM COUNT ...]
# (SCORE the score file, PAGES the folder of its committed pages STEM1.png,
# STEM2.png, ..., COUNT the number of pages). A page image is written with
#   make-images page SCORE PAGES STEM
set -u
tool=$1
scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
while [ $# -ge 4 ]; do
    score=$1 pages=$2 stem=$3 count=$4
    shift 4
    if ! "$tool" page "$score" "$scratch" "$stem" >"$scratch/$stem.log" 2>&1; then
        echo "page-test: make-images failed on $score:"
        cat "$scratch/$stem.log"
        status=1
        continue
    fi
    n=1
    while [ $n -le "$count" ]; do
        if ! cmp -s "$scratch/$stem$n.png" "$pages/$stem$n.png"; then
            echo "page-test: $pages/$stem$n.png differs from what make-images draws from $score"
            echo "  (write it again: make-images page $score $pages $stem)"
            status=1
        fi
        n=$((n + 1))
    done
    if [ -e "$scratch/$stem$n.png" ] || [ -e "$pages/$stem$n.png" ]; then
        echo "page-test: $score has not $count pages"
        status=1
    fi
done
if [ $# -ne 0 ]; then
    echo "page-test: arguments come in fours (SCORE PAGES STEM COUNT)"
    status=2
fi
[ $status -eq 0 ] && echo "page-test: passed"
exit $status
