#!/bin/sh
# Names the GoogleTest cases behind a ctest run's failures, from the log ctest
# writes (Testing/Temporary/LastTest.log):
#   gtest-cases.sh LOG
# Each GoogleTest suite runs as one ctest test, its cases one after another
# in one process (cmake/VLGTestSuites.cmake), so ctest's own summary names
# only the suite. This prints, to standard output:
# - the cases that failed (their "[  FAILED  ]" lines), and
# - the cases that were running when their program ended without finishing
#   them: a "[ RUN      ]" with no "[       OK ]", "[  FAILED  ]" or
#   "[  SKIPPED ]" after it, in a test that failed. A program that crashes
#   (a signal, an abort, a sanitizer's report) or is stopped at its time
#   limit prints no verdict for the case it was in.
# Each list comes under a line saying what it holds, a case a line, indented
# by two spaces, sorted; nothing is printed when there is nothing to name.
# Exits 0 once the log was read; 2, with one line on standard error, when it
# cannot be.
set -u

if [ $# -ne 1 ]; then
    echo "usage: gtest-cases.sh LOG (ctest's Testing/Temporary/LastTest.log)" >&2
    exit 2
fi
log=$1
if [ ! -f "$log" ] || [ ! -r "$log" ]; then
    echo "gtest-cases.sh: cannot read the ctest log $log" >&2
    exit 2
fi

# A test's output lies between "Output:" and "<end of output>"; its verdict
# ("Test Failed." or "Test Passed.") follows. A case's line may stand after
# text the case printed without a line break, so the markers are looked for
# anywhere in a line. Each name found is printed after its kind: "failed" or
# "unfinished".
found=$(awk '
function caseName(line, marker,    at, rest) {
    at = index(line, marker)
    if (at == 0)
        return ""
    rest = substr(line, at + length(marker))
    sub(/[ ,].*$/, "", rest)
    return rest
}
/^Output:$/ { inOutput = 1; split("", open); order = 0; next }
/^<end of output>$/ {
    inOutput = 0
    unfinished = ""
    for (i = 1; i <= order; i++)
        if (started[i] in open) {
            unfinished = unfinished " " started[i]
            delete open[started[i]]
        }
    next
}
inOutput {
    name = caseName($0, "[ RUN      ] ")
    if (name != "") {
        open[name] = 1
        started[++order] = name
    }
    name = caseName($0, "[       OK ] ")
    if (name != "")
        delete open[name]
    name = caseName($0, "[  SKIPPED ] ")
    if (name != "")
        delete open[name]
    name = caseName($0, "[  FAILED  ] ")
    if (name != "") {
        delete open[name]
        # The summary line "[  FAILED  ] 2 tests, listed below:" names none.
        if (name !~ /^[0-9]+$/)
            print "failed " name
    }
    next
}
/^Test Failed\.$/ {
    n = split(unfinished, names, " ")
    for (i = 1; i <= n; i++)
        print "unfinished " names[i]
    unfinished = ""
}
/^Test Passed\.$/ { unfinished = "" }
' "$log") || {
    echo "gtest-cases.sh: cannot read the ctest log $log" >&2
    exit 2
}

# The names of one kind, sorted, each once.
named() {
    printf '%s\n' "$found" | sed -n "s/^$1 //p" | LC_ALL=C sort -u
}

failed=$(named failed)
if [ -n "$failed" ]; then
    echo "the GoogleTest cases that failed:"
    printf '%s\n' "$failed" | sed 's/^/  /'
fi
unfinished=$(named unfinished)
if [ -n "$unfinished" ]; then
    echo "the GoogleTest cases their program ended in without finishing them (a crash, an abort, a sanitizer's" \
         "report or the time limit: the test's output says which):"
    printf '%s\n' "$unfinished" | sed 's/^/  /'
fi
exit 0
