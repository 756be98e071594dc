#!/usr/bin/env bash
# Sets up a Debian 12 machine and starts the application on the project's
# demo lesson site, saying before each step what it does:
#   1. checks and installs the Debian packages the build needs
#      (deps/install.sh);
#   2. configures and builds the application in the release build
#      (build/release), showing the build's progress;
#   3. registers it for the user as the handler of vlone: URLs (a desktop
#      entry in ~/.local/share/applications pointing at this build);
#   4. starts the demo lesson site (tools/fake-lesson-site, demo mode) on
#      127.0.0.1 at a free port and runs the application on it, its messages
#      (a trace of what it reads and does) going to build/release/VLOne.log;
#      when the application ends, the site is stopped.
# With VLONE_LESSON_SITE_ROOT set, no demo site is started and the
# application opens that site. Arguments are passed to the application.
set -uo pipefail
cd "$(dirname "$0")"

say() { echo "run: $*"; }

say "checking the Debian packages the build needs (deps/install.sh)"
./deps/install.sh || { echo "run: installing the Debian packages failed" >&2; exit 1; }

say "configuring the release build (build/release)"
mkdir -p build/release
if ! cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >build/release/configure.log 2>&1; then
    cat build/release/configure.log
    echo "run: configuring the release build failed (the log is build/release/configure.log)" >&2
    exit 1
fi

# How long the first build takes on this machine, from its cores and the
# load of other work (tools/first-build-words.sh says how it is reckoned).
first_build_words() {
    sh tools/first-build-words.sh 2>/dev/null || echo "some minutes the first time"
}

app="$PWD/build/release/proj.linux/Source/VLOne"
if [ -x "$app" ]; then
    say "building VLOne (what changed since the last build)"
else
    say "building VLOne: $(first_build_words); its steps are counted below"
fi
# The build's progress in one line that counts its steps (every tenth of
# them when the output is not a terminal); anything else the build prints
# (a compiler's message, a failure) is shown as it comes.
progress() {
    local line tenth=-1 shown=0
    while IFS= read -r line; do
        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
            local step=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
            if [ "$step" -eq 0 ]; then
                continue  # the build system checking itself
            elif [ -t 1 ]; then
                printf '\rrun: building VLOne: step %d of %d' "$step" "$total"
                shown=1
            elif [ $((step * 10 / total)) -ne $tenth ] || [ "$step" -eq "$total" ]; then
                tenth=$((step * 10 / total))
                say "building VLOne: step $step of $total"
            fi
        elif [[ $line == "ninja: no work to do." ]]; then
            say "VLOne is up to date"
        elif [[ -n $line && $line != "-- "* && $line != "Re-running CMake"* ]]; then
            [ $shown -eq 1 ] && printf '\n' && shown=0
            echo "$line"
        fi
    done
    [ $shown -eq 1 ] && printf '\n'
    return 0
}
NINJA_STATUS="[%f/%t] " cmake --build build/release --target VLOne 2>&1 | progress
if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "run: the release build failed (see above)" >&2
    exit 1
fi

say "registering VLOne as the handler of vlone: URLs"
tools/desktop-entry/register-desktop-entry.sh "$app" ||
    echo "run: vlone: URLs will not open the application (see above)" >&2
VLONE_APP_LOG="$PWD/build/release/VLOne.log" exec tools/fake-lesson-site/demo-session.sh "$app" "$@"
