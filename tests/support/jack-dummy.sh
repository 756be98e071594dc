# A JACK server of its own with the dummy backend (no sound card), for the
# tests that run a real audio stream. Sourced by sh scripts:
#   . tests/support/jack-dummy.sh
#   jack_dummy_start NAME LOGFILE [RATE [OPTIONS]] || exit 1  # starts, waits, exports the names
#   ...                                              # clients find the server by name
#   jack_dummy_stop                                  # also run from the caller's trap
#   jack_dummy_report                                # the server's log, over-runs counted
# jack_dummy_start exports JACK_DEFAULT_SERVER=NAME (every JACK client of the
# process tree, the application's included, connects there) and
# JACK_NO_AUDIO_RESERVATION=1 (no device reservation over D-Bus), starts
# jackd at RATE Hz (44100 when not given) with periods of 256 frames and
# the dummy backend's further OPTIONS ("-C 0": no capture port), and waits
# up to 20 s for it to answer. On failure it prints one line and the
# server's log, stops the server and returns 1. The server is stopped by
# its process id, never by name: other tests may run servers of their own
# at the same time.

jack_dummy_pid=""

jack_dummy_start() {
    jack_dummy_name=$1
    jack_dummy_log=$2
    jack_dummy_rate=${3:-44100}
    jack_dummy_options=${4:-}
    export JACK_DEFAULT_SERVER="$jack_dummy_name"
    export JACK_NO_AUDIO_RESERVATION=1
    # The options unquoted: each is a word of its own.
    jackd --no-realtime -n "$jack_dummy_name" -d dummy -r "$jack_dummy_rate" -p 256 $jack_dummy_options \
        >"$jack_dummy_log" 2>&1 &
    jack_dummy_pid=$!
    if ! timeout 20 jack_wait -s "$jack_dummy_name" -w >/dev/null 2>&1; then
        echo "jack-dummy: the JACK server $jack_dummy_name did not start"
        cat "$jack_dummy_log"
        jack_dummy_stop
        return 1
    fi
    return 0
}

jack_dummy_stop() {
    if [ -n "$jack_dummy_pid" ]; then
        # A server a test stopped (SIGSTOP) ends too: it takes the TERM only
        # once it runs again. Ended so, it takes its name out of JACK's
        # registry of servers, which holds eight: a killed one keeps its
        # place there until a server of its name starts again.
        kill -CONT "$jack_dummy_pid" 2>/dev/null
        kill "$jack_dummy_pid" 2>/dev/null
        wait "$jack_dummy_pid" 2>/dev/null
        jack_dummy_pid=""
    fi
}

# Prints the server's log for a failure; its over-runs (a client late for
# its period, one or more lines each) are counted, not printed: the file
# keeps them.
jack_dummy_report() {
    echo "--- $jack_dummy_log ($(grep -c "XRun" "$jack_dummy_log") over-run lines left out)"
    grep -v "XRun\|Process error" "$jack_dummy_log"
}
