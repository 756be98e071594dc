#!/bin/sh
# The test of gtest-cases.sh: a ctest run of the test's own over the probe's
# suites (probe.cpp), each one ctest test as the project's test programs run,
# then the script on ctest's log: it names the cases that failed and the
# cases their program ended in, exactly those, exits 0 and writes no file; on
# a run where everything passed it prints nothing; a log that is not there
# and a wrong command line are refused with status 2 and one line.
#   gtest-cases-test.sh SCRIPT PROBE WORK
set -u
script=$1
probe=$2
work=$3

fail() {
    echo "gtest-cases test: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/run" || fail "cannot make $work/run"
log=$work/run/Testing/Temporary/LastTest.log

# The probe's suites; SanitizerReport only in a build with AddressSanitizer.
suites="Passes Fails Values/Param Unterminated Aborts Signal Exits Hangs ExitsAfterItsCases"
"$probe" --gtest_list_tests > "$work/list" 2>&1 || fail "the probe does not list its tests: $(cat "$work/list")"
if grep -q '^SanitizerReport\.' "$work/list"; then
    suites="$suites SanitizerReport"
    sanitized="
  SanitizerReport.Mid"
else
    sanitized=""
fi
{
    for suite in $suites; do
        echo "add_test([==[$suite.*]==] [==[$probe]==] [==[--gtest_filter=$suite.*]==])"
    done
    # Hangs.Mid never ends: ctest stops it at its time limit.
    echo "set_tests_properties([==[Hangs.*]==] PROPERTIES TIMEOUT 10)"
} > "$work/run/CTestTestfile.cmake"

ctest --test-dir "$work/run" -j 4 > "$work/ctest.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "ctest passed the probe's failing suites: $(cat "$work/ctest.out")"
[ -s "$log" ] || fail "ctest wrote no log at $log: $(cat "$work/ctest.out")"
grep -q 'Hangs\.\*.*Timeout' "$work/ctest.out" || fail "Hangs.* was not stopped at its time limit: $(cat "$work/ctest.out")"

# Runs the script; its status in $status, its output in $work/stdout and
# $work/stderr. The files of the run are the same before and after.
run_script() {
    (cd "$work/run" && find . | LC_ALL=C sort) > "$work/files.before"
    sh "$script" "$@" > "$work/stdout" 2> "$work/stderr"
    status=$?
    (cd "$work/run" && find . | LC_ALL=C sort) > "$work/files.after"
    cmp -s "$work/files.before" "$work/files.after" ||
        fail "$*: the files of the run changed: $(diff "$work/files.before" "$work/files.after")"
}

run_script "$log"
[ "$status" -eq 0 ] || fail "exit status $status on the run's log, expected 0: $(cat "$work/stderr")"
[ ! -s "$work/stderr" ] || fail "it printed to standard error: $(cat "$work/stderr")"
expected="the GoogleTest cases that failed:
  Fails.Once
  Unterminated.ThenFails
  Values/Param.FailsForOne/1
the GoogleTest cases their program ended in without finishing them (a crash, an abort, a sanitizer's report or the time limit: the test's output says which):
  Aborts.Mid
  Exits.Mid
  Hangs.Mid$sanitized
  Signal.Mid"
[ "$(cat "$work/stdout")" = "$expected" ] ||
    fail "it named, on the run's log:
$(cat "$work/stdout")
expected:
$expected"

# A run in which everything passed: nothing to name.
ctest --test-dir "$work/run" -R '^Passes\.' > "$work/ctest.out" 2>&1 ||
    fail "the passing suites failed: $(cat "$work/ctest.out")"
run_script "$log"
[ "$status" -eq 0 ] && [ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] ||
    fail "on a run that passed: status $status, output: $(cat "$work/stdout" "$work/stderr")"

# Refusals: one line on standard error, nothing on standard output.
refused() {
    what=$1
    want=$2
    shift 2
    run_script "$@"
    [ "$status" -eq 2 ] || fail "$what: exit status $status, expected 2"
    [ ! -s "$work/stdout" ] || fail "$what: it printed $(cat "$work/stdout")"
    [ "$(wc -l < "$work/stderr")" -eq 1 ] && grep -qF -- "$want" "$work/stderr" ||
        fail "$what: expected one line holding \"$want\", got: $(cat "$work/stderr")"
}
refused "a log that is not there" "cannot read the ctest log $work/run/no-such.log" "$work/run/no-such.log"
refused "no log named" "usage: gtest-cases.sh LOG"
refused "two logs named" "usage: gtest-cases.sh LOG" "$log" "$log"

echo "gtest-cases test: passed"
