#!/bin/sh
# Start-up time of VLOne: from process start to the web view's first
# finished load of the lesson site's home page (the fake lesson site on
# 127.0.0.1), as the application prints it under VLONE_STARTUP_TIME=1.
# Runs in one virtual X server on one private D-Bus bus, with scratch XDG
# folders; the first run is cold (the web view's caches are empty), the
# others warm. A bare WebKitGTK window loading the same page is measured the
# same way as the yardstick, the two taking turns; the script ends with the
# ratio of their warm medians.
#   bench/app-startup/startup.sh [BUILD-DIR [RUNS]]     (default build/release, 7)
# Build first: cmake --build build/release --target VLOne app_startup_bare
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
app="$build/proj.linux/Source/VLOne"
bare="$build/bench/app-startup/app_startup_bare"
for program in "$app" "$bare"; do
  [ -x "$program" ] || { echo "startup.sh: no $program (build VLOne and app_startup_bare)" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-startup-XXXXXX")
site_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/config" "$scratch/cache" "$scratch/data" "$scratch/runtime" "$scratch/media"
chmod 700 "$scratch/runtime"
python3 "$root/tools/fake-lesson-site/fake_lesson_site.py" --port-file "$scratch/port" --media "$scratch/media" \
  --lifetime 600 &
site_pid=$!
i=0
while [ ! -s "$scratch/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$scratch/port" ] || { echo "startup.sh: the fake lesson site did not start" >&2; exit 1; }
site="http://127.0.0.1:$(cat "$scratch/port")/"

export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime" NO_AT_BRIDGE=1 VLONE_LESSON_SITE_ROOT="$site" VLONE_STARTUP_TIME=1
unset VLONE_UPDATE_VERSION_URL VLONE_UPDATE_PUBLIC_KEY

# One run: the program started, its start-up line awaited (30 s at most),
# then ended; prints the milliseconds or "failed".
cat >"$scratch/once.sh" <<'ONCE'
#!/bin/sh
out=$1; shift
"$@" >"$out" 2>&1 &
pid=$!
i=0
while [ $i -lt 300 ] && ! grep -q '^start-up: ' "$out"; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
sed -n 's/^start-up: first page loaded \([0-9]*\) ms.*/\1/p' "$out" | head -n 1 | grep . || echo failed
ONCE
chmod +x "$scratch/once.sh"

# The two take turns, so that a change in the machine's load meanwhile
# weighs on both alike.
cat >"$scratch/all.sh" <<ALL
#!/bin/sh
for n in \$(seq 1 $runs); do
  printf 'vlone %s\n' "\$("$scratch/once.sh" "$scratch/vlone.out" "$app")"
  printf 'bare %s\n' "\$("$scratch/once.sh" "$scratch/bare.out" "$bare" "${site}vlone/")"
done
ALL
chmod +x "$scratch/all.sh"
sh "$here/../../tests/support/virtual-x.sh" 1280x1024 dbus-run-session -- "$scratch/all.sh" 2>/dev/null | grep -E '^(vlone|bare) ' \
  >"$scratch/times"

report() {
  kind=$1
  times=$(sed -n "s/^$kind //p" "$scratch/times")
  cold=$(echo "$times" | head -n 1)
  warm=$(echo "$times" | tail -n +2 | grep -v failed | sort -n)
  count=$(echo "$warm" | grep -c . || true)
  if [ "$count" -eq 0 ]; then
    echo "$kind: cold $cold ms; no warm run finished"
    return
  fi
  median=$(echo "$warm" | sed -n "$(( (count + 1) / 2 ))p")
  echo "$kind: cold $cold ms; warm (ms): $(echo "$warm" | tr '\n' ' '); median $median ms"
  eval "${kind}_median=$median"
}
vlone_median=""
bare_median=""
echo "start-up to the first finished load, $runs runs each, taking turns ($(uptime | sed 's/.*load average/load average/'))"
report vlone
report bare
if [ -n "$vlone_median" ] && [ -n "$bare_median" ] && [ "$bare_median" -gt 0 ]; then
  echo "ratio (warm medians, vlone / bare): $(awk -v a="$vlone_median" -v b="$bare_median" 'BEGIN { printf "%.2f", a / b }')"
fi
# A start that did not report its first page load fails the script.
if [ "$(grep -c -v ' failed$' "$scratch/times")" -ne $((2 * runs)) ]; then
  echo "startup.sh: FAILED: $(grep -c ' failed$' "$scratch/times") of $((2 * runs)) starts did not report their first page load" >&2
  exit 1
fi
