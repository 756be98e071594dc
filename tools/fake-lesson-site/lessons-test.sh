#!/bin/sh
# The committed demo lessons (demo/lessons/study.musicxml and ode.zml) are
# what demo/lessons/write_lessons.py writes today: it writes them again into
# a scratch folder, and each must be the same file byte for byte, with no
# other file beside them. After changing the script, write them again with
#   python3 demo/lessons/write_lessons.py
# (and their pages with make-images, as the script's help says).
#   lessons-test.sh SCRATCH
set -u
lessons=$(cd "$(dirname "$0")/demo/lessons" && pwd)
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch/out"
if ! python3 -B "$lessons/write_lessons.py" "$scratch/out" >"$scratch/write.log" 2>&1; then
    echo "lessons-test: write_lessons.py failed:"
    cat "$scratch/write.log"
    exit 1
fi
status=0
for file in study.musicxml ode.zml; do
    if [ ! -f "$scratch/out/$file" ]; then
        echo "lessons-test: write_lessons.py wrote no $file"
        status=1
    elif ! cmp -s "$scratch/out/$file" "$lessons/$file"; then
        echo "lessons-test: $lessons/$file differs from what write_lessons.py writes:"
        diff -u "$lessons/$file" "$scratch/out/$file" | head -n 40
        status=1
    fi
done
others=$(ls -A "$scratch/out" | grep -v -x -e study.musicxml -e ode.zml)
if [ -n "$others" ]; then
    echo "lessons-test: write_lessons.py wrote more than the two lessons: $others"
    status=1
fi
[ $status -eq 0 ] && echo "lessons-test: write_lessons.py writes the committed lessons"
exit $status
