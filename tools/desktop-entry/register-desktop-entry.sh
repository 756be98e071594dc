#!/bin/sh
# Registers the application for the user as the handler of vlone: URLs, so
# that "vlone://content?id=N" (from a browser, or gio open) opens content in
# the running application (a second start hands the URL to it):
# - writes the desktop entry com.velmora.VLOne.desktop (Exec: the given
#   executable with %u, MimeType x-scheme-handler/vlone) into
#   $XDG_DATA_HOME/applications (default ~/.local/share/applications);
# - makes it the default handler of x-scheme-handler/vlone in
#   $XDG_CONFIG_HOME/mimeapps.list (default ~/.config), through gio mime.
#   register-desktop-entry.sh APP
# APP must be an absolute path to an executable file, without characters
# that a desktop entry's Exec line would have to escape (" ` $ \ % and line
# breaks): such a path is refused with one line and status 1, nothing
# written.
set -u
app=${1:-}
case $app in
/*) ;;
*) echo "register-desktop-entry: give the application as an absolute path"; exit 1 ;;
esac
if [ ! -x "$app" ] || [ -d "$app" ]; then
    echo "register-desktop-entry: no executable at $app"
    exit 1
fi
case $app in
*'"'* | *'`'* | *'$'* | *'\'* | *'%'* | *"
"*)
    echo "register-desktop-entry: the path $app holds characters a desktop entry cannot take plainly"
    exit 1 ;;
esac
if ! command -v gio >/dev/null 2>&1; then
    echo "register-desktop-entry: gio is not installed (Debian libglib2.0-bin); nothing registered"
    exit 1
fi

data=${XDG_DATA_HOME:-$HOME/.local/share}
folder="$data/applications"
entry="$folder/com.velmora.VLOne.desktop"
mkdir -p "$folder" || exit 1
temporary="$entry.tmp$$"
cat >"$temporary" <<ENTRY
[Desktop Entry]
Type=Application
Name=VLOne
Comment=Guitar lessons
Exec="$app" %u
Path=$(dirname "$app")
Terminal=false
Categories=Education;Music;
MimeType=x-scheme-handler/vlone;
StartupNotify=false
ENTRY
if ! mv -f "$temporary" "$entry"; then
    rm -f "$temporary"
    echo "register-desktop-entry: cannot write $entry"
    exit 1
fi
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$folder" 2>/dev/null
if ! gio mime x-scheme-handler/vlone com.velmora.VLOne.desktop >/dev/null 2>&1; then
    echo "register-desktop-entry: gio could not make $entry the handler of vlone: URLs"
    exit 1
fi
echo "register-desktop-entry: vlone: URLs open $app ($entry)"
