#!/bin/sh
# Runs bridge_bench (a call of the page on "stonebright" against a bare
# request to the same custom scheme) in a virtual X server on a private D-Bus
# bus. Extra arguments go to Google Benchmark.
#   bench/bridge/bridge.sh [BUILD-DIR [BENCHMARK-ARGS...]]   (default build/release)
# Build first: cmake --build build/release --target bridge_bench
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
[ $# -gt 0 ] && shift
program="$build/bench/bridge/bridge_bench"
[ -x "$program" ] || { echo "bridge.sh: no $program (build bridge_bench)" >&2; exit 2; }
export NO_AT_BRIDGE=1
unset VLONE_LESSON_SITE_ROOT VLONE_PREVIEW_SITE_ROOT VLONE_MEDIA_SERVER_ROOT
echo "($(uptime | sed 's/.*load average/load average/'))"
# The session bus's own lines are left out; the program's exit status is
# the script's.
status_file=$(mktemp "${TMPDIR:-/tmp}/bridge-status-XXXXXX")
trap 'rm -f "$status_file"' EXIT
{ sh "$here/../../tests/support/virtual-x.sh" 1280x1024 dbus-run-session -- "$program" "$@" 2>&1
  echo $? >"$status_file"; } | grep -v '^dbus-daemon\[' || true
status=$(cat "$status_file")
exit "${status:-1}"
