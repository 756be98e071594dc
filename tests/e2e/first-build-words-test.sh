#!/bin/sh
# ./run.sh's estimate of the first build (tools/first-build-words.sh) for
# the cores and loads of the cold builds measured, each within a factor of
# two of what the build took, and in the words run.sh says it with.
#   first-build-words-test.sh SOURCE_DIR
set -u

words="$1/tools/first-build-words.sh"
failed=0

# CORES ONLINE LOAD SECONDS: a cold Release build of VLOne measured on
# CORES of a machine with ONLINE processors at that load: on two cores to
# itself, beside a busy loop on each of them (which a machine of two cores
# sees as a load of 2), and on two cores of a 15-processor machine that
# other builds kept at a load of 9.
while read -r cores online load seconds; do
    said=$(sh "$words" "$cores" "$online" "$load") || {
        echo "FAIL: $words $cores $online $load exited with $?"
        failed=1
        continue
    }
    minutes=$(echo "$said" | sed -n 's/^about \([0-9][0-9]*\) minutes\{0,1\} the first time on this machine.s \([0-9][0-9]*\) cores\{0,1\}.*$/\1 \2/p')
    if [ -z "$minutes" ]; then
        echo "FAIL: $cores cores, load $load: the words are \"$said\""
        failed=1
        continue
    fi
    set -- $minutes
    if [ "$2" != "$cores" ]; then
        echo "FAIL: $cores cores: the words name $2 (\"$said\")"
        failed=1
    fi
    estimate=$(($1 * 60))
    if [ "$estimate" -gt $((seconds * 2)) ] || [ $((estimate * 2)) -lt "$seconds" ]; then
        echo "FAIL: $cores cores of $online, load $load: \"$said\" for a build of $seconds s"
        failed=1
    else
        echo "ok: $cores cores of $online, load $load: \"$said\" for a build of $seconds s"
    fi
done <<EOF
2 2 0 91
2 2 2 228
2 15 9 108
EOF

# A load of other work is named; none is not.
case $(sh "$words" 2 2 9) in
*"(with a load of 9.0 from other work)") ;;
*) echo "FAIL: a load of 9 is not named: $(sh "$words" 2 2 9)"; failed=1 ;;
esac
case $(sh "$words" 1 1 0) in
"about 3 minutes the first time on this machine's 1 core") ;;
*) echo "FAIL: one idle core: $(sh "$words" 1 1 0)"; failed=1 ;;
esac
exit $failed
