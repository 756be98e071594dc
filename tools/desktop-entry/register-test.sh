#!/bin/sh
# register-desktop-entry.sh in scratch XDG folders (the user's own are never
# touched): the entry names the given executable with %u and the vlone:
# scheme, gio reports it as the scheme's default handler, and gio open of a
# vlone: URL starts that executable with the URL. Refused paths write
# nothing.
#   register-test.sh
# Exits 77 (skipped) when gio is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
register="$here/register-desktop-entry.sh"
if ! command -v gio >/dev/null 2>&1; then
    echo "skipped: gio is not installed (deps/apt/e2e.txt)"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlone-desktop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/bin dir"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "register-test: $1"; exit 1; }

# The stand-in application records its arguments.
app="$scratch/bin dir/VLOne"
cat >"$app" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/opened.tmp" && mv "$scratch/opened.tmp" "$scratch/opened"
STUB
chmod +x "$app"

"$register" "$app" >"$scratch/out" 2>&1 || { cat "$scratch/out"; fail "the registration failed"; }
entry="$scratch/data/applications/com.velmora.VLOne.desktop"
[ -f "$entry" ] || fail "no entry at $entry"
grep -qx "Exec=\"$app\" %u" "$entry" || fail "the entry does not start $app with the URL"
grep -qx "MimeType=x-scheme-handler/vlone;" "$entry" || fail "the entry does not handle vlone: URLs"
grep -q "x-scheme-handler/vlone=com.velmora.VLOne.desktop" "$scratch/config/mimeapps.list" ||
    fail "mimeapps.list does not name the entry as the default"
gio mime x-scheme-handler/vlone 2>&1 | grep -q "Default application.*com.velmora.VLOne.desktop" ||
    fail "gio does not report the entry as the default handler"
[ ! -e "$HOME/.local/share/applications" ] || fail "the entry went to HOME rather than XDG_DATA_HOME"

gio open "vlone://content?id=42" >"$scratch/open.out" 2>&1 || { cat "$scratch/open.out"; fail "gio open failed"; }
tries=0
while [ ! -f "$scratch/opened" ] && [ $tries -lt 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
[ "$(cat "$scratch/opened" 2>/dev/null)" = "vlone://content?id=42" ] ||
    fail "gio open did not start the application with the URL (got \"$(cat "$scratch/opened" 2>/dev/null)\")"

# Refused: a relative path, a path an Exec line would have to escape, no file.
rm -rf "$scratch/data/applications"
for bad in "VLOne" "$scratch/bin dir/VL\$One" "$scratch/missing"; do
    case $bad in *'$'*) cp "$app" "$bad" ;; esac
    if "$register" "$bad" >"$scratch/out" 2>&1; then
        fail "the path \"$bad\" was accepted"
    fi
    grep -q "^register-desktop-entry: " "$scratch/out" || fail "no line for the refused path \"$bad\""
    [ ! -e "$entry" ] || fail "a refused path \"$bad\" wrote the entry"
done
echo "register-test: passed"
