#!/bin/sh
# Renders one score with blocks of 512 frames and with random block sizes
# (up to 4096 frames), and checks that both runs start the same notes, each
# within one block of the other, and give takes of the same length.
# usage: compare-blocks.sh VL-RENDER SAMPLES EVENTS.csv WORKDIR
set -eu
tool=$1 samples=$2 events=$3 work=$4
mkdir -p "$work"
# The seed of the random block sizes, as in every randomised test: the same
# in every run unless VL_TEST_SEED gives one (a number replays a failure,
# "random" draws one); vl-render takes seeds below 1000000.
case ${VL_TEST_SEED:-} in
'') given=20240611 ;;
random) given=$(od -An -N2 -tu2 /dev/urandom | tr -d ' ') ;;
*) given=$VL_TEST_SEED ;;
esac
seed=$(( given % 1000000 ))
echo "random block seed $seed (replay with VL_TEST_SEED=$seed)"
"$tool" --samples "$samples" --onsets --block 512 "$events" "$work/fixed.wav" > "$work/fixed.txt"
"$tool" --samples "$samples" --onsets --random-blocks "$seed" "$events" "$work/random.wav" > "$work/random.txt"
grep '^onset' "$work/fixed.txt" | sort -k4,4n -k6,6n -k2,2n > "$work/fixed.on"
grep '^onset' "$work/random.txt" | sort -k4,4n -k6,6n -k2,2n > "$work/random.on"
a=$(wc -l < "$work/fixed.on") b=$(wc -l < "$work/random.on")
if [ "$a" -ne "$b" ] || [ "$a" -eq 0 ]; then
  echo "note counts differ or are zero: $a with fixed blocks, $b with random blocks"; exit 1
fi
paste -d' ' "$work/fixed.on" "$work/random.on" | awk '
  { d = $2 - $8; if (d < 0) d = -d;
    if ($4 != $10 || $6 != $12 || d >= 4096) { print "note moved: " $0; bad = 1 } }
  END { exit bad }'
fa=$(sed -n 's/.*take \([0-9]*\) frames.*/\1/p' "$work/fixed.txt")
fb=$(sed -n 's/.*take \([0-9]*\) frames.*/\1/p' "$work/random.txt")
[ -n "$fa" ] && [ "$fa" = "$fb" ] || { echo "take lengths differ: $fa and $fb"; exit 1; }
echo "$a notes agree; take $fa frames"
