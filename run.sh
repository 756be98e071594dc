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

# How long the first build takes on this machine. A cold Release build of
# VLOne (no compiler cache) is some 350 s of compiling on one core (measured:
# 285 s user and 62 s system time), spread over the cores the build gets,
# and some 15 s more that they do not shorten (the last compiles and the
# links). The build runs as many jobs as ninja's default (the cores and two
# more; 3 on two cores, 2 on one); other work that keeps the machine busy
# (its load average) takes its share of the cores. Measured on an 8-core
# machine running other builds (a load of 9 to 10): 204 s with 2 jobs, 90 to
# 142 s with 4; this estimate says 275 s and 170 s there, on the long side.
first_build_words() {
    local cores load
    cores=$(nproc 2>/dev/null) || cores=1
    load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null) || load=0
    awk -v cores="$cores" -v load="${load:-0}" 'BEGIN {
        jobs = cores <= 1 ? 2 : (cores == 2 ? 3 : cores + 2)
        share = cores * jobs / (jobs + load)
        if (share > cores) share = cores
        minutes = int((350 / share + 15 + 59) / 60)
        printf "about %d minute%s the first time on this machine'"'"'s %d core%s", minutes, minutes == 1 ? "" : "s",
            cores, cores == 1 ? "" : "s"
        if (load >= 0.5) printf " (with a load of %.1f from other work)", load
    }'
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
