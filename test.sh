#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test in two stages:
#   1. everything built with AddressSanitizer and UndefinedBehaviorSanitizer
#      into build/test, and every test run;
#   2. the code shared between the audio thread and the main thread once more
#      under ThreadSanitizer (build/tsan): the tests that drive both at once.
# Both stages run even when the first fails; the script ends non-zero, naming
# what failed, when either did.
# Benchmarks are built in stage 1 (every program under bench/, with the rest
# of the tree) but not run, so a change to an interface they use cannot
# leave one behind; bench/run-all.sh builds them in a Release build and runs
# each once (see the README).
set -uo pipefail
cd "$(dirname "$0")"

./deps/install.sh || { echo "test.sh: installing the Debian packages failed" >&2; exit 1; }

# The tests run as many at once as there are cores. The builds run two jobs
# more, as ninja does by default: a compile that waits on its files, or on
# other work sharing the machine, then leaves its core to another one.
jobs=$(nproc)
build_jobs=$((jobs + 2))
failed=()

# Both stages build with light optimisation and line tables only: the
# sanitizers' reports still name file and line, and a cold build costs about
# half the compile time of -O2 with full debug information.
# The test programs themselves (tests/) are optimised for debugging (-Og):
# their macro-heavy files then compile in about two thirds of the time, and
# what they spend their time running is the libraries' code, built as above.
# The test programs' files are compiled with GoogleTest and the standard
# headers precompiled (VL_PCH in cmake/VLHelpers.cmake): a quarter less
# compile time for them. ccache takes such compiles only when told that the
# precompiled header's macros and times may be trusted.
opt_flags="-O1 -g1 -DNDEBUG"
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$opt_flags"
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$opt_flags"
            -DVL_TEST_COMPILE_OPTIONS=-Og -DVL_PCH=ON)
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

# Stage 1: AddressSanitizer and UndefinedBehaviorSanitizer.
# intercept_tls_get_addr=0: the sanitizer's record of the thread-local blocks
# of libraries loaded with dlopen (Mesa's drivers) can go stale, and the leak
# check at exit then crashes in its own tracer whatever the program did.
# detect_stack_use_after_return=1: a function's locals live in frames of the
# sanitizer's own, kept poisoned after it returns, so a use of one through an
# address that outlived the function is reported where it happens (a test's
# counter written by an object the fixture's tear-down releases, after the
# test's body has returned); without it such a write lands in whatever frame
# took the place, unseen here and crashing a build without the sanitizers.
# Its cost on this suite's run is within the run's own spread.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A GoogleTest program's suite is one ctest test ("Suite.*", its cases in one
# process: cmake/VLGTestSuites.cmake); when one fails, the cases that failed
# are named after ctest's summary, and so is the case a suite's program was
# in when it crashed or was stopped (tools/gtest-cases).
if cmake -S . -B build/test -G Ninja "${build_type[@]}" -DVL_SANITIZE=ON -DVL_BENCH=ON &&
   cmake --build build/test -j "$build_jobs"; then
  if ! ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600; then
    failed+=("the AddressSanitizer/UndefinedBehaviorSanitizer tests")
    tools/gtest-cases/gtest-cases.sh build/test/Testing/Temporary/LastTest.log | sed 's/^[^ ]/test.sh: &/' >&2
  fi
else
  failed+=("the AddressSanitizer/UndefinedBehaviorSanitizer build")
fi

# Stage 2: ThreadSanitizer. Only what its tests need is built:
# - tsan_targets: the test programs holding such tests;
# - tsan_sources: the test files (by name) holding them; the programs are
#   built of these files only (VL_TSAN_SOURCES in cmake/VLHelpers.cmake);
# - tsan_tests: the tests run (a ctest pattern).
# A new test that drives two threads at once: add its file to tsan_sources
# (and its program to tsan_targets), and its name to tsan_tests.
# Besides the audio code: the transfer worker and the main loop it hands
# results to, the updater thread with the main loop it reports to, and the
# texture cache's loader thread. One entry a line, kept sorted.
tsan_targets="
  WF_tests
  analysis_tests
  audio_rates_tests
  audio_tests
  engine2d_tests
  scenes_tests
  shell_tests
"
tsan_sources="
  AudioStreamLifeTest.cpp
  CCTextureCacheLoaderTest.cpp
  ClassifierTest.cpp
  InstallerArchiveTest.cpp
  RecordingBufferTest.cpp
  SCRLLoopPassStressTest.cpp
  SCRLMarksThreadTest.cpp
  SCRLResultSubmissionTest.cpp
  SCRLScoreGameBanksTest.cpp
  SCRLSynthSetUpThreadTest.cpp
  SCRLTakeHandOverStressTest.cpp
  TGX_EvaluatorTest.cpp
  TimeTrackingTest.cpp
  UpdaterTest.cpp
  VLAudioEngineStressTest.cpp
  VLAudioLogTest.cpp
  VLAudioStreamTest.cpp
  VLBoundedWorkerTest.cpp
  VLSynthPlayerStressTest.cpp
  VLSynthTest.cpp
  VLTunerPitchThreadTest.cpp
  WFBackgroundWorkerTest.cpp
  WFTransferTest.cpp
"
tsan_tests="
  AnotherThread
  AudioStream.Busy
  AudioStream.Engine
  AudioStreamCallOff
  AudioStreamHostCalls.AStartCalledOff
  BoundedWorker
  Concurrent
  InstallerArchive
  NextTakeRecords
  SCRLLoopPassStress
  SCRLTakeHandOverStress
  ScoreGameBanks
  Stress
  TextureCacheLoaderThread
  TimeTrackingTest
  TransferTest.*Worker
  UpdaterTest
  VLAudioLog
  VLTunerPitchThreads
  WFBackgroundWorker
  WhileAnotherThread
  WhileMainThread
  WhileRendering
"
tsan_tests=$(echo $tsan_tests | tr ' ' '|')
tsan_sources=$(echo $tsan_sources | tr ' ' ';')
if cmake -S . -B build/tsan -G Ninja "${build_type[@]}" -DVL_TSAN=ON \
         -DVL_BENCH=OFF -DVL_TOOLS=OFF "-DVL_TSAN_SOURCES=$tsan_sources" &&
   cmake --build build/tsan -j "$build_jobs" --target $tsan_targets; then
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 --no-tests=error \
          -R "$tsan_tests" ||
    failed+=("the ThreadSanitizer tests")
else
  failed+=("the ThreadSanitizer build")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED:" >&2
  for what in "${failed[@]}"; do
    echo "  - $what" >&2
  done
  exit 1
fi
echo "test.sh: both stages passed"
