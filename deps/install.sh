#!/usr/bin/env bash
# Installs every Debian package listed in deps/apt/*.txt (one name a line, '#'
# starts a comment) that is not installed yet. A warm machine skips apt-get.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

wanted=$(cat "$here"/apt/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# apt may find its lock busy (another install, unattended upgrades): wait and retry.
for attempt in 1 2 3 4 5; do
  if $sudo apt-get -o DPkg::Lock::Timeout=300 update -q &&
     $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"; then
    exit 0
  fi
  echo "apt-get failed (attempt $attempt); retrying in 20 s" >&2
  sleep 20
done
echo "could not install: ${missing[*]}" >&2
exit 1
