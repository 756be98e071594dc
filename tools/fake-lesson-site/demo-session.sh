#!/bin/sh
# Runs the application on the project's demo lesson site, as ./run.sh does:
# starts tools/fake-lesson-site in demo mode on 127.0.0.1 at a free port,
# points the application's four lesson-site roots at it through their
# environment variables (for this run only: nothing is written to the
# settings), runs the application and, when it ends, stops the site by its
# process id. When VLONE_LESSON_SITE_ROOT is set, no demo site is started
# and the application opens that site (with whatever else is set or stored).
#   demo-session.sh APP [ARGS...]
# VLONE_DEMO_SITE_LOG names the file that receives the site's log of
# requests (default: a scratch file removed at the end); VLONE_DEMO_HOME_SCRIPT
# a script the demo home page runs as it loads (tests); VLONE_APP_LOG a file
# that receives what the application prints (default: this output). The exit status is
# the application's; 1 when the demo site cannot start. SIGINT and SIGTERM
# stop the application and the site.
set -u
app=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-demo-XXXXXX") || exit 1
site_pid=""
app_pid=""
stop_all() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=""
    fi
    if [ -n "$site_pid" ]; then
        kill "$site_pid" 2>/dev/null
        wait "$site_pid" 2>/dev/null
        site_pid=""
    fi
    rm -rf "$scratch"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -z "${VLONE_LESSON_SITE_ROOT+set}" ]; then
    echo "run: starting the demo lesson site (tools/fake-lesson-site in demo mode)"
    log=${VLONE_DEMO_SITE_LOG:-$scratch/site.log}
    python3 "$here/fake_lesson_site.py" --demo --host 127.0.0.1 --port 0 --port-file "$scratch/port" \
        --log "$log" --lifetime 0 ${VLONE_DEMO_HOME_SCRIPT:+--home-script "$VLONE_DEMO_HOME_SCRIPT"} \
        >"$scratch/site.out" 2>&1 &
    site_pid=$!
    tries=0
    while [ ! -s "$scratch/port" ]; do
        if ! kill -0 "$site_pid" 2>/dev/null || [ $tries -ge 300 ]; then
            echo "run: the demo lesson site did not start:"
            cat "$scratch/site.out"
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    root="http://127.0.0.1:$(cat "$scratch/port")/"
    export VLONE_LESSON_SITE_ROOT="$root" VLONE_PREVIEW_SITE_ROOT="$root"
    export VLONE_MEDIA_SERVER_ROOT="$root" VLONE_DOWNLOAD_SERVICE_ROOT="$root"
    echo "run: the demo lesson site is at ${root}vlone/home.php (process $site_pid)"
else
    echo "run: opening the lesson site at $VLONE_LESSON_SITE_ROOT (no demo site started)"
fi

if [ -n "${VLONE_APP_LOG:-}" ]; then
    echo "run: starting VLOne (closing its window ends this run; its messages go to $VLONE_APP_LOG)"
    "$app" "$@" >"$VLONE_APP_LOG" 2>&1 &
else
    echo "run: starting VLOne (closing its window ends this run)"
    "$app" "$@" &
fi
app_pid=$!
wait "$app_pid"
status=$?
app_pid=""
exit $status
