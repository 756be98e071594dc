#!/bin/sh
# Runs a test program against a Secret Service of its own: a private session
# bus (dbus-run-session) with gnome-keyring-daemon unlocked by a password fed
# on its standard input, and every XDG folder in a scratch folder, so the
# user's bus and keyring are never touched. Exits 77 (skipped) when a tool is
# missing.
#   run-on-private-bus.sh PROGRAM [ARGS...]
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (Debian packages dbus-daemon, gnome-keyring)"
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vl-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/run" "$scratch/home"
chmod 700 "$scratch/run"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/run"
# The program checks this before it stores anything.
export VL_PRIVATE_KEYRING="$scratch/data/keyrings"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# The bus daemon's complaint that it may not raise its file limit is noise.
status=0
dbus-run-session -- sh -c '
    printf "%s" "private keyring of one test run" |
        gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3
    # Wait (bounded) until the keyring owns its name on the bus.
    if command -v dbus-send >/dev/null 2>&1; then
        tries=0
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
                grep -q "boolean true"; do
            tries=$((tries + 1))
            [ "$tries" -lt 50 ] || { echo "the keyring did not appear on the private bus"; exit 3; }
            sleep 0.1
        done
    fi
    "$@"
' sh "$@" 2>"$scratch/stderr" || status=$?
grep -v "Failed to set fd limit" "$scratch/stderr" >&2 || true
exit "$status"
