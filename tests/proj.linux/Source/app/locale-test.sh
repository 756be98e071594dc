#!/bin/sh
# Starts VLOne under a comma-decimal locale (German, made at test time with
# localedef into a scratch LOCPATH) in a virtual X server, waits for its
# windowDidResize line, then asks it to end with SIGTERM, which closes its
# window. Passes when the line prints its sizes with '.', and the
# application ends with status 0 after its window-closed and terminate
# lines.
#   locale-test.sh VLONE
# Exits 77 (skipped) when a tool or the locale's sources are missing.
set -u
app=$1
for tool in xvfb-run dbus-run-session localedef; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-locale-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/locales" "$scratch/config" "$scratch/cache" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
if ! localedef -i de_DE -f UTF-8 "$scratch/locales/de_DE.UTF-8" >"$scratch/localedef.log" 2>&1; then
  echo "skipped: localedef could not make de_DE.UTF-8 (Debian package locales):"
  cat "$scratch/localedef.log"
  exit 77
fi
export LOCPATH="$scratch/locales"
# The locale really writes "1,50": otherwise the test would prove nothing.
sample=$(LC_ALL=de_DE.UTF-8 /usr/bin/printf '%.2f' 1.5)
if [ "$sample" != "1,50" ]; then
  echo "app-test: the made locale writes 1.5 as \"$sample\", not \"1,50\""
  exit 1
fi

export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime" NO_AT_BRIDGE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset VLONE_LESSON_SITE_ROOT VLONE_PREVIEW_SITE_ROOT VLONE_MEDIA_SERVER_ROOT VLONE_DOWNLOAD_SERVICE_ROOT \
      VLONE_UPDATE_VERSION_URL VLONE_UPDATE_PUBLIC_KEY VLONE_STARTUP_TIME LANGUAGE
out="$scratch/output"
sh "$(dirname "$0")/../../../support/virtual-x.sh" 1280x1024 dbus-run-session -- sh -c '
  LC_ALL=de_DE.UTF-8 "$1" >"$2" 2>&1 &
  pid=$!
  i=0
  while [ $i -lt 200 ] && ! grep -q "windowDidResize" "$2"; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "$?" >"$3"
' sh "$app" "$out" "$scratch/status"
grep -v -e '^dbus-daemon\[' -e '^\[VLVoice' "$out"

fail() { echo "app-test: $1"; exit 1; }
line=$(grep 'windowDidResize' "$out" | head -n 1)
[ -n "$line" ] || fail "no windowDidResize line"
echo "$line" | grep -Eq '^ *windowDidResize window\.frame\.size\.width [0-9]+\.[0-9]{6}, window\.frame\.size\.height [0-9]+\.[0-9]{6} $' ||
  fail "the sizes are not written with '.': \"$line\""
grep -q 'NSAppDelegate applicationShouldTerminateAfterLastWindowClosed' "$out" || fail "the window did not close"
grep -q 'NSAppDelegate applicationWillTerminate' "$out" || fail "the application did not terminate"
# The status has a file of its own: the web engine's helper processes share
# the application's output and can still write to it after it has ended.
status=$(cat "$scratch/status" 2>/dev/null)
[ "$status" = 0 ] || fail "the application did not end with status 0 (${status:-none})"
echo "app-test: locale passed"
