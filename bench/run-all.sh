#!/usr/bin/env bash
# Builds every benchmark in a release build and runs each once, briefly, to
# show that they all still run and measure (the figures of such a short run
# are rough; run a benchmark on its own to measure). Each folder of bench/
# is run as its README line says: its Google Benchmark programs with one
# short repetition (--benchmark_min_time=0.01; a benchmark that fixes its
# own iterations keeps them), bench/bridge through bridge.sh,
# bench/app-startup through startup.sh with one cold and one warm start and
# bench/launch-gap through launch-gap.sh with one run (skipped, said so,
# when a tool it needs is missing).
# The script ends non-zero, naming them, when a benchmark ended in an error:
# a non-zero exit, no benchmark run, or an error it reported. A benchmark
# whose input is absent ("shared test data absent: ...", the shared test
# data beside the project) is reported as skipped.
#   bench/run-all.sh [BUILD-DIR]      (default build/release)
# BUILD-DIR is configured as the README's Release build, with the
# benchmarks on.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
brief=(--benchmark_min_time=0.01 --benchmark_repetitions=1)
started=$(date +%s)

say() { echo "run-all: $*"; }

say "configuring the release build ($build)"
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BENCH=ON \
     >"$build/bench-configure.log" 2>&1; then
  cat "$build/bench-configure.log"
  say "configuring failed" >&2
  exit 1
fi
folders=()
for dir in "$root"/bench/*/; do
  [ -f "$dir/CMakeLists.txt" ] && folders+=("$(basename "$dir")")
done
if [ ${#folders[@]} -eq 0 ]; then
  say "no benchmark folders under $root/bench" >&2
  exit 1
fi
targets=(VLOne)
for folder in "${folders[@]}"; do
  targets+=("bench/$folder/all")
done
say "building the ${#folders[@]} benchmark folders and VLOne"
if ! cmake --build "$build" --target "${targets[@]}"; then
  say "the build failed" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vl-run-all-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=()

# Checks a Google Benchmark JSON report: at least one benchmark ran and none
# reported an error but a skip for absent input.
check_report() {
  python3 - "$1" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as handle:
        runs = json.load(handle).get("benchmarks", [])
except (OSError, ValueError) as error:
    print("run-all:   no readable report: {}".format(error))
    sys.exit(1)
if not runs:
    print("run-all:   no benchmark ran")
    sys.exit(1)
errors = 0
for run in runs:
    if not run.get("error_occurred"):
        continue
    message = run.get("error_message", "")
    if message.startswith("shared test data absent: "):
        print("run-all:   skipped {}: {}".format(run["name"], message))
    else:
        print("run-all:   ERROR in {}: {}".format(run["name"], message))
        errors += 1
print("run-all:   {} benchmarks ran, {} ended in an error".format(len(runs), errors))
sys.exit(1 if errors else 0)
PY
}

# Runs one benchmark (a command whose Google Benchmark arguments come last)
# and checks its exit and its report.
run_benchmark() {
  local name=$1
  shift
  local report="$scratch/$name.json" began=$SECONDS
  say "$name"
  "$@" "${brief[@]}" "--benchmark_out=$report" --benchmark_out_format=json
  local status=$?
  if [ $status -ne 0 ]; then
    say "  $name exited with status $status"
    failed+=("$name (exit status $status)")
  elif ! check_report "$report"; then
    failed+=("$name (an error reported)")
  fi
  say "  $name took $((SECONDS - began)) s"
}

for folder in "${folders[@]}"; do
  case $folder in
    app-startup)
      began=$SECONDS
      say "app-startup (startup.sh, one cold and one warm start)"
      if ! "$root/bench/app-startup/startup.sh" "$build" 2; then
        failed+=("app-startup (startup.sh)")
      fi
      say "  app-startup took $((SECONDS - began)) s"
      ;;
    bridge)
      run_benchmark bridge_bench "$root/bench/bridge/bridge.sh" "$build"
      ;;
    launch-gap)
      began=$SECONDS
      say "launch-gap (launch-gap.sh, one run)"
      "$root/bench/launch-gap/launch-gap.sh" "$build" 1
      status=$?
      if [ $status -eq 77 ]; then
        say "  skipped launch-gap: a tool it needs is missing"
      elif [ $status -ne 0 ]; then
        failed+=("launch-gap (launch-gap.sh, exit status $status)")
      fi
      say "  launch-gap took $((SECONDS - began)) s"
      ;;
    *)
      mapfile -t programs < <(find "$build/bench/$folder" -maxdepth 1 -type f -executable -name '*_bench' | sort)
      if [ ${#programs[@]} -eq 0 ]; then
        say "bench/$folder: no benchmark program was built"
        failed+=("bench/$folder (nothing built)")
      fi
      for program in "${programs[@]}"; do
        run_benchmark "$(basename "$program")" "$program"
      done
      ;;
  esac
done

say "done in $(($(date +%s) - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: FAILED:" >&2
  for what in "${failed[@]}"; do
    echo "  - $what" >&2
  done
  exit 1
fi
say "every benchmark ran"
