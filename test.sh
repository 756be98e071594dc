#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/test and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./deps/install.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_SANITIZE=ON
cmake --build build/test -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

# The code shared between the audio thread and the main thread once more under
# ThreadSanitizer: the tests that drive both sides at once; likewise the
# transfer worker and the main loop it hands results to; the texture cache's
# loader thread.
tsan_targets="audio_tests analysis_tests WF_tests engine2d_tests"
tsan_tests='Stress|Concurrent|AnotherThread|WhileRendering|WhileMainThread|WhileAnotherThread|VLAudioLog|TransferTest.*Worker|TextureCacheLoaderThread'
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_TSAN=ON -DVL_BENCH=OFF -DVL_TOOLS=OFF
cmake --build build/tsan -j "$jobs" --target $tsan_targets
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -R "$tsan_tests"
