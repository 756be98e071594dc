#!/bin/sh
# Runs a command as on a desktop of its own: a virtual X server (virtual-x.sh,
# 1280 x 1024 unless --screen WIDTHxHEIGHT says otherwise), a private D-Bus
# session bus (dbus-run-session) and scratch
# HOME and XDG folders, so the user's settings, keyring, bus and desktop
# entries are never touched. With --keyring the bus also gets a Secret
# Service (gnome-keyring-daemon, unlocked with a throw-away password), which
# the application's password hash needs. The lesson-site variables are
# cleared: the command sets what it wants.
#   under-desktop.sh [--keyring] [--screen WIDTHxHEIGHT] SCRATCH COMMAND [ARGS...]
# SCRATCH is made (and kept for the logs; the next run empties it). Exits 77 (skipped) with
# one line when a tool is missing; otherwise with the command's status.
set -u
keyring=""
screen="1280x1024"
while :; do
    case "${1:-}" in
    --keyring) keyring=1; shift ;;
    --screen) screen=$2; shift 2 ;;
    *) break ;;
    esac
done
scratch=$1
shift
tools="xvfb-run dbus-run-session python3"
[ -n "$keyring" ] && tools="$tools gnome-keyring-daemon dbus-send"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (deps/apt/engine2d-platform.txt, deps/apt/lesson-site.txt)"
        exit 77
    fi
done
# A scratch folder of an earlier run is emptied first (only one this script
# made: it holds the marker file).
if [ -e "$scratch/.under-desktop" ]; then
    rm -rf "$scratch"
fi
mkdir -p "$scratch" && : >"$scratch/.under-desktop"
mkdir -p "$scratch/home" "$scratch/config" "$scratch/cache" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
# No accessibility bus; GTK and WebKit leak by design at exit.
export NO_AT_BRIDGE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset VLONE_LESSON_SITE_ROOT VLONE_PREVIEW_SITE_ROOT VLONE_MEDIA_SERVER_ROOT VLONE_DOWNLOAD_SERVICE_ROOT \
      VLONE_UPDATE_VERSION_URL VLONE_UPDATE_PUBLIC_KEY VLONE_STARTUP_TIME GNOME_KEYRING_CONTROL
export VL_DESKTOP_KEYRING="$keyring"

sh "$(dirname "$0")/../support/virtual-x.sh" "$screen" dbus-run-session -- sh -c '
  if [ -n "$VL_DESKTOP_KEYRING" ]; then
    printf "%s" "private keyring of one test run" |
      gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      [ "$tries" -lt 300 ] || { echo "under-desktop: waited 30 s for the keyring on the private bus; it did not appear"; exit 3; }
      sleep 0.1
    done
  fi
  exec "$@"' sh "$@" >"$scratch/desktop.out" 2>&1
status=$?
grep -v -e "^dbus-daemon\[" -e "Failed to set fd limit" "$scratch/desktop.out"
exit $status
