#!/usr/bin/env bash
# Installs every Debian package listed in deps/apt/*.txt (one name a line, '#'
# starts a comment) that is not installed yet, saying what it checks and what
# it installs. A warm machine skips apt-get.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(cat "$here"/apt/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
echo "deps: checking the ${#wanted[@]} Debian packages the build needs"
# One query for all of them; a package dpkg has never heard of is simply
# not in its answer.
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${wanted[@]}" 2>/dev/null || true) "
missing=()
for pkg in "${wanted[@]}"; do
  [[ $installed == *" $pkg:installed "* ]] || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#wanted[@]} are installed"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "deps: installing ${#missing[@]} missing packages with apt-get${sudo:+ (through sudo, which may ask for your password)}:"
echo "deps:   ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# apt may find its lock busy (another install, unattended upgrades): wait and retry.
for attempt in 1 2 3 4 5; do
  if $sudo apt-get -o DPkg::Lock::Timeout=300 update -q &&
     $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"; then
    echo "deps: the ${#missing[@]} packages are installed"
    exit 0
  fi
  echo "deps: apt-get failed (attempt $attempt of 5); trying again in 20 s" >&2
  sleep 20
done
echo "deps: could not install: ${missing[*]}" >&2
exit 1
