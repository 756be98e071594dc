#!/bin/sh
# Runs engine-demo in a virtual X server with two animation intervals and
# reads the report it prints after its first second: at 1/60 s the frames
# come from the GL view's frame clock, at 0.25 s from the deadline source.
# Either way frames were drawn.
# Usage: timer-test.sh ENGINE_DEMO
set -eu
demo=$1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
for case in "default:frame clock" "0.25:deadline source"; do
    interval=${case%%:*}
    driver=${case#*:}
    if [ "$interval" = default ]; then
        set -- --seconds 2
    else
        set -- --seconds 2 --interval "$interval"
    fi
    report=$(sh "$(dirname "$0")/../../tests/support/virtual-x.sh" 640x480 "$demo" "$@")
    echo "interval $interval: $report"
    case $report in
    *"engine-demo: 0 frames"*)
        echo "interval $interval: no frames were drawn" >&2
        status=1 ;;
    *"engine-demo: "*" frames in the first second, timer on the $driver")
        ;;
    *)
        echo "interval $interval: expected a report of frames from the $driver" >&2
        status=1 ;;
    esac
done
exit $status
