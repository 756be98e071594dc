#!/bin/sh
# The take player against a stand-in for the application's stream
# (alignment-probe, a PortAudio stream opened as the audio engine opens it)
# on a JACK server with its dummy backend: the probe sounds a click, the take
# player hears it and plays a take whose first frame is a click; the probe
# reports when that arrived. It must arrive 768 frames (three periods of 256)
# after the click, in every run. Then the take player's refusals: no
# application ports, a take that is not a WAV file.
#   take-player-test.sh TAKE_PLAYER ALIGNMENT_PROBE WORKDIR
# Exits 77 (skipped) when jackd is not installed.
set -u
player=$1
probe=$2
work=$3
for tool in jackd jack_wait python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (deps/apt/audio-engine.txt)"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
. "$(dirname "$0")/../../support/jack-dummy.sh"
probe_pid=""
stop_all() {
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    jack_dummy_stop
}
trap stop_all EXIT
trap "exit 1" INT TERM
fail() {
    echo "take-player-test: $1"
    for log in "$work"/*.log; do
        echo "--- $log"
        cat "$log"
    done
    exit 1
}

# The take: a click of 32 frames at 0.5, then half a second of silence.
python3 - "$work/take.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(struct.pack("<32h", *([16384] * 32)) + bytes(2 * 22050))
PY
echo "not a sound file" >"$work/bad.wav"

jack_dummy_start "vltake$$" "$work/jackd.log" || exit 1

# Three runs, each with the click at another offset within its period. The
# click comes 3.5 to 3.9 s into the probe's stream, so a take player slow to
# start on a loaded machine (a sanitizer build) is listening before it. On
# such a machine the server may also skip a cycle of a client that is late:
# a click of one cycle is then never heard, or the take starts a period
# later than the cycle after the click's, as the take player's own report
# shows (frame numbers of the server's clock). Such a run says why and is
# made again, up to three times. A take that the take player started on
# time but that arrives at another time fails at once.
period=256
run_once() {
    "$probe" --click-frame "$1" --seconds 6 --expect 768 >"$work/probe.log" 2>&1 &
    probe_pid=$!
    timeout 60 "$player" "$work/take.wav" --ports-seconds 20 --click-seconds 8 >"$work/player.log" 2>&1
    player_status=$?
    wait "$probe_pid"
    probe_status=$?
    probe_pid=""
    grep -v "^ALSA lib" "$work/probe.log"
}
# Why the take player's run was disturbed by the server; empty when it was not.
disturbed() {
    if [ "$player_status" -ne 0 ]; then
        grep -q "^take-player: no sound above" "$work/player.log" &&
            echo "the click did not reach the take player"
        return
    fi
    report=$(sed -n 's/.*(frame \([0-9]*\)); played [0-9]* frames from frame \([0-9]*\)$/\1 \2/p' "$work/player.log")
    [ -n "$report" ] || return
    set -- $report
    [ $(($2 - $1)) -eq "$period" ] ||
        echo "the take player started the take $(($2 - $1)) frames after the click, not $period"
}
for click in 154246 162096 172097; do
    attempt=1
    run_once "$click"
    why=$(disturbed)
    while [ -n "$why" ] && [ "$attempt" -lt 3 ]; do
        echo "take-player-test: click at $click: $why (a late cycle on a loaded machine); once more"
        attempt=$((attempt + 1))
        run_once "$click"
        why=$(disturbed)
    done
    [ "$player_status" -eq 0 ] || fail "the take player ended with status $player_status (click at $click)"
    grep -q "played 22082 frames from frame " "$work/player.log" ||
        fail "the take player did not report the whole take (click at $click)"
    [ -z "$why" ] || fail "click at $click: $why, in all $attempt runs"
    [ "$probe_status" -eq 0 ] || fail "the take did not arrive 768 frames after the click at $click"
done

# No application: one clear line, status 1.
timeout 30 "$player" "$work/take.wav" --client NoSuchApp --ports-seconds 1 >"$work/noapp.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "without the application the take player ended with status $status"
grep -q '^take-player: the JACK client "NoSuchApp" showed no output port within 1 s' "$work/noapp.log" ||
    fail "without the application: no clear line"

# A take that is not a WAV file: one line naming it, status 1.
timeout 30 "$player" "$work/bad.wav" --ports-seconds 1 >"$work/bad.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a bad take gave status $status"
grep -q "^take-player: cannot read $work/bad.wav" "$work/bad.log" || fail "a bad take: no clear line"
echo "take-player-test: passed"
