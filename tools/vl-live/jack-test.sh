#!/bin/sh
# Runs vl-live against a JACK server with its dummy backend (no sound card
# needed): the application's real stream, in real time, with playback and
# recording. The server is started and stopped (by its process id) by the
# shared helper tests/support/jack-dummy.sh.
#   jack-test.sh VL_LIVE LESSON.csv WORKDIR
set -u
vl_live=$1
lesson=$2
work=$3
mkdir -p "$work"
. "$(dirname "$0")/../../tests/support/jack-dummy.sh"
trap jack_dummy_stop EXIT
trap "exit 1" INT TERM
rm -f "$work/take.opus"
jack_dummy_start "vlaeng$$" "$work/jackd.log" || exit 1

timeout 60 "$vl_live" play "$lesson" --record "$work/take.opus"
status=$?
if [ $status -ne 0 ]; then
    echo "jack-test: vl-live failed with status $status"
    exit 1
fi
if [ ! -s "$work/take.opus" ]; then
    echo "jack-test: no take was written"
    exit 1
fi
echo "jack-test: passed"
