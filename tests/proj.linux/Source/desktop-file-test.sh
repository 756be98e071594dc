#!/bin/sh
# Checks the application's .desktop file: valid for the desktop, started
# with the URL it is given (Exec ... %u), and the handler of "vlone:" URLs.
#   desktop-file-test.sh FILE
# Exits 77 (skipped) when desktop-file-validate is missing.
set -u
file=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "skipped: desktop-file-validate is not installed (deps/apt/shell.txt)"
  exit 77
fi
[ -f "$file" ] || { echo "desktop-file-test: $file is missing"; exit 1; }
out=$(desktop-file-validate "$file" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
  echo "desktop-file-test: desktop-file-validate complains:"
  echo "$out"
  exit 1
fi
grep -qx 'Exec=VLOne %u' "$file" || { echo "desktop-file-test: no line \"Exec=VLOne %u\""; exit 1; }
grep -q '^MimeType=.*x-scheme-handler/vlone;' "$file" ||
  { echo "desktop-file-test: the file does not claim x-scheme-handler/vlone"; exit 1; }
grep -qx 'Type=Application' "$file" || { echo "desktop-file-test: not an application entry"; exit 1; }
echo "desktop-file-test: $file passed"
