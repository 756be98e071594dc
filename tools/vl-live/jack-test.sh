#!/bin/sh
# Runs vl-live against a JACK server with its dummy backend (no sound card
# needed): the real PortAudio stream, in real time, with playback and
# recording. The server is started here and stopped by its process id.
#   jack-test.sh VL_LIVE LESSON.csv WORKDIR
set -u
vl_live=$1
lesson=$2
work=$3
mkdir -p "$work"
server="vlaeng$$"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1
rm -f "$work/take.opus"

jackd --no-realtime -n "$server" -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
stop_jack() {
    kill "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
}
trap stop_jack EXIT INT TERM

if ! timeout 20 jack_wait -s "$server" -w >/dev/null 2>&1; then
    echo "jack-test: the JACK server did not start"
    cat "$work/jackd.log"
    exit 1
fi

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
