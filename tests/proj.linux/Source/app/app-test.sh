#!/bin/sh
# Runs one scenario of the application driver in a virtual X server (1280 x
# 1024) on a private D-Bus bus, with scratch XDG folders; passes when the
# driver reports every check held and exits 0, each expected line given
# after the scenario's name appears in the output, and no text given as
# "!TEXT" does. The "bridge" scenario also gets a Secret Service of its own
# on that bus (gnome-keyring-daemon, unlocked with a throw-away password).
#   app-test.sh DRIVER SCENARIO [EXPECTED-LINE | !FORBIDDEN-TEXT ...]
# Exits 77 (skipped) when a tool it needs is missing.
set -u
driver=$1
scenario=$2
shift 2
for tool in xvfb-run xwd dbus-run-session python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (deps/apt/engine2d-platform.txt, deps/apt/lesson-site.txt)"
    exit 77
  fi
done
keyring=""
case $scenario in
updater*)
  if ! command -v openssl >/dev/null 2>&1; then
    echo "skipped: openssl is not installed (deps/apt/updater.txt)"
    exit 77
  fi ;;
bridge)
  for tool in gnome-keyring-daemon dbus-send; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (deps/apt/lesson-site.txt)"
      exit 77
    fi
  done
  keyring=1 ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-app-$scenario-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The games a scenario launches have a sound device: a JACK server with the
# dummy backend (without any, a launch shows the no-sound screen instead).
case $scenario in
launch | launch-before-first-load)
  for tool in jackd jack_wait; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (deps/apt/audio-engine.txt)"
      exit 77
    fi
  done
  . "$(dirname "$0")/../../../support/jack-dummy.sh"
  trap 'jack_dummy_stop; rm -rf "$scratch"' EXIT
  jack_dummy_start "vlapp$$" "$scratch/jackd.log" || exit 1 ;;
esac
mkdir -p "$scratch/config" "$scratch/cache" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
# No accessibility bus; GTK and WebKit leak by design at exit.
export NO_AT_BRIDGE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset VLONE_LESSON_SITE_ROOT VLONE_PREVIEW_SITE_ROOT VLONE_MEDIA_SERVER_ROOT VLONE_DOWNLOAD_SERVICE_ROOT \
      VLONE_UPDATE_VERSION_URL VLONE_UPDATE_PUBLIC_KEY VLONE_STARTUP_TIME

if [ -n "$keyring" ]; then
  mkdir -p "$scratch/home"
  export HOME="$scratch/home"
fi
export VL_APP_KEYRING="$keyring"
unset GNOME_KEYRING_CONTROL

# The driver reads its own output from the scratch folder as it runs.
sh "$(dirname "$0")/../../../support/virtual-x.sh" 1280x1024 dbus-run-session -- sh -c '
  if [ -n "$VL_APP_KEYRING" ]; then
    printf "%s" "private keyring of one test run" |
      gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      [ "$tries" -lt 300 ] || { echo "app-test: waited 30 s for the keyring on the private bus; it did not appear"; exit 3; }
      sleep 0.1
    done
  fi
  exec "$@"' sh "$driver" --scenario "$scenario" --scratch "$scratch" >"$scratch/output" 2>&1
status=$?
grep -v '^dbus-daemon\[' "$scratch/output"
if [ "$status" -ne 0 ]; then
  echo "app-test: the driver ended with status $status"
  exit 1
fi
grep -q '^driver: PASS$' "$scratch/output" || { echo "app-test: the driver did not pass"; exit 1; }
for line in "$@"; do
  case $line in
  !*)
    if grep -qF -- "${line#!}" "$scratch/output"; then
      echo "app-test: the output holds \"${line#!}\""
      exit 1
    fi ;;
  *)
    if ! grep -qF -- "$line" "$scratch/output"; then
      echo "app-test: no line \"$line\" in the output"
      exit 1
    fi ;;
  esac
done
echo "app-test: $scenario passed"
