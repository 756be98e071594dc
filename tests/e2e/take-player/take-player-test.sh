#!/bin/sh
# The take player against a stand-in for the application's stream
# (alignment-probe, the audio library's own JACK stream, as the application
# opens it) on a JACK server with its dummy backend: the probe sounds a
# click, the take player hears it and plays a take whose first frame is a
# click; the probe reports when that arrived. It must arrive 512 frames (two
# periods of 256) after the click, in every run: the take player hears the
# click in the period it goes out, plays the take from the next one, and the
# probe hears that a period later. Then the take player's refusals: no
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
stamper_pid=""
stop_all() {
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    jack_dummy_stop
    [ -n "$stamper_pid" ] && kill "$stamper_pid" 2>/dev/null && wait "$stamper_pid" 2>/dev/null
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
# The server's log again, each line stamped as it comes with the monotonic
# clock in microseconds (the clock the probe gives its click's time in):
# jackd.stamped.
python3 -B - "$work/jackd.log" "$work/jackd.stamped" <<'PY' &
import sys, time
with open(sys.argv[1], "rb") as log, open(sys.argv[2], "w") as out:
    pending = b""
    while True:
        chunk = log.readline()
        if not chunk:
            time.sleep(0.002)
            continue
        pending += chunk
        if pending.endswith(b"\n"):
            out.write("{} {}\n".format(time.monotonic_ns() // 1000, pending.decode(errors="replace").rstrip("\n")))
            out.flush()
            pending = b""
PY
stamper_pid=$!

# Three runs, each with the click at another offset within its period. The
# click comes 3.5 to 3.9 s into the probe's stream, so a take player slow to
# start on a loaded machine (a sanitizer build) is listening before it. On
# such a machine the server may also miss a cycle: it is itself late for one
# (an over-run), or a client is not finished in its cycle, which the server
# then skips for it. A click of one cycle is then never heard, or the take
# starts or arrives a period late. Only then, with the server's own log
# telling of it from just before the click until a little after the take
# should have arrived (the periods from the click's to the take's, the
# period in which the server notices a client not finished, and room for
# the log's own delay), is a failed run made again (up to three runs in all), saying why;
# any other failure fails at once. The server may miss cycles at other times
# (as clients come and go), which touch no click.
period=256
run_once() {
    "$probe" --click-frame "$1" --seconds 6 --expect 512 >"$work/probe.log" 2>&1 &
    probe_pid=$!
    timeout 60 "$player" "$work/take.wav" --ports-seconds 20 --click-seconds 8 >"$work/player.log" 2>&1
    player_status=$?
    wait "$probe_pid"
    probe_status=$?
    probe_pid=""
    grep -v "^ALSA lib" "$work/probe.log"
}
# What went wrong in the run just made; empty when nothing did.
run_fault() {
    if [ "$player_status" -ne 0 ]; then
        if grep -q "^take-player: no sound above" "$work/player.log"; then
            echo "the click did not reach the take player"
        else
            echo "the take player ended with status $player_status"
        fi
        return
    fi
    report=$(sed -n 's/.*(frame \([0-9]*\)); played 22082 frames from frame \([0-9]*\)$/\1 \2/p' "$work/player.log")
    if [ -z "$report" ]; then
        echo "the take player did not report the whole take"
        return
    fi
    set -- $report
    if [ $(($2 - $1)) -ne "$period" ]; then
        echo "the take player started the take $(($2 - $1)) frames after the click, not $period"
        return
    fi
    [ "$probe_status" -eq 0 ] || echo "the take did not arrive 512 frames after the click"
}
# The server's log lines that tell of a missed cycle from 20 ms before the
# run's click to 80 ms after it (the take arrives 11.6 ms after it): "JackTimedDriver::Process XRun" (the
# server late for its cycle), "JackEngine::XRun: client = ... was not
# finished" (a client's cycle skipped), "graph not finished", "Process
# error". Nothing when the probe gave no click time.
server_disturbance() {
    click_us=$(sed -n 's/^alignment-probe: the click went out at \([0-9]*\) us.*/\1/p' "$work/probe.log")
    [ -n "$click_us" ] || return
    awk -v from=$((click_us - 20000)) -v to=$((click_us + 80000)) \
        '$1 >= from && $1 <= to && /XRun|graph not finished|Process error/ { $1 = ""; sub(/^ /, ""); print }' \
        "$work/jackd.stamped"
}
for click in 154246 162096 172097; do
    attempt=1
    while :; do
        run_once "$click"
        fault=$(run_fault)
        [ -n "$fault" ] || break
        sleep 0.2  # the last of the server's log reaches jackd.stamped
        cause=$(server_disturbance)
        [ -n "$cause" ] || fail "click at $click: $fault (the JACK server's log tells of no missed cycle at the click)"
        first=$(printf '%s\n' "$cause" | head -n 1)
        count=$(printf '%s\n' "$cause" | wc -l)
        [ "$attempt" -lt 3 ] ||
            fail "click at $click: $fault, in all $attempt runs, the server missing cycles in each (last: $first)"
        echo "take-player-test: click at $click, run $attempt: $fault; the JACK server missed cycles at the" \
             "click ($count log lines, the first: $first); once more"
        attempt=$((attempt + 1))
    done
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
