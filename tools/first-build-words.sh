#!/bin/sh
# How long the first build of VLOne takes on this machine, in the words
# ./run.sh says it with: "about 2 minutes the first time on this machine's 2
# cores", and " (with a load of 9.0 from other work)" on a busy machine.
#   first-build-words.sh [CORES ONLINE LOAD]
# CORES: the cores the build may run on (nproc); ONLINE: the machine's
# processors, which its load average counts (getconf _NPROCESSORS_ONLN);
# LOAD: the load average of the last minute (/proc/loadavg). Each defaults
# to this machine's.
#
# A cold Release build of VLOne (no compiler cache) is some 175 s of
# compiling on one core (measured on two cores: 150 s user and 21 s system
# time), spread over the cores the build gets, and some 10 s more that they
# do not shorten (the last compiles and the links). The build runs as many
# jobs as ninja's default (the cores and two more; 3 on two cores, 2 on
# one). Other work (the load average) is spread by the scheduler over all
# the machine's processors, so only its part on the build's cores counts,
# and there it shares them with the build's jobs, each runnable task alike.
# Measured on two cores of a machine running other builds: 91 s with the two
# cores to itself, 228 s beside a busy loop on each of them (its compiles
# then taking 250 s of the cores: they share the cores' caches too); this
# estimate says 96 s and 153 s, "about 2 minutes" and "about 3 minutes".
set -eu

cores=${1:-$(nproc 2>/dev/null || echo 1)}
online=${2:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo "$cores")}
load=${3:-$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo 0)}

awk -v cores="$cores" -v online="$online" -v load="$load" 'BEGIN {
    if (cores < 1) cores = 1
    if (online < cores) online = cores
    jobs = cores <= 1 ? 2 : (cores == 2 ? 3 : cores + 2)
    others = load * cores / online
    share = cores * jobs / (jobs + others)
    if (share > cores) share = cores
    minutes = int((175 / share + 10) / 60 + 0.5)
    if (minutes < 1) minutes = 1
    printf "about %d minute%s the first time on this machine'"'"'s %d core%s", minutes, minutes == 1 ? "" : "s",
        cores, cores == 1 ? "" : "s"
    if (load >= 0.5) printf " (with a load of %.1f from other work)", load
    printf "\n"
}'
