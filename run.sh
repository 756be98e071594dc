#!/usr/bin/env bash
# Sets up a Debian 12 machine and starts the application on the project's
# demo lesson site:
#   1. installs the Debian packages the build needs (deps/install.sh);
#   2. builds the application in the release build (build/release);
#   3. registers it for the user as the handler of vlone: URLs (a desktop
#      entry in ~/.local/share/applications pointing at this build);
#   4. starts the demo lesson site (tools/fake-lesson-site, demo mode) on
#      127.0.0.1 at a free port and runs the application on it; when the
#      application ends, the site is stopped.
# With VLONE_LESSON_SITE_ROOT set, no demo site is started and the
# application opens that site. Arguments are passed to the application.
set -uo pipefail
cd "$(dirname "$0")"

./deps/install.sh || { echo "run.sh: installing the Debian packages failed" >&2; exit 1; }
if ! cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null ||
   ! cmake --build build/release --target VLOne; then
    echo "run.sh: the release build failed" >&2
    exit 1
fi
app="$PWD/build/release/proj.linux/Source/VLOne"
tools/desktop-entry/register-desktop-entry.sh "$app" ||
    echo "run.sh: vlone: URLs will not open the application (see above)" >&2
exec tools/fake-lesson-site/demo-session.sh "$app" "$@"
