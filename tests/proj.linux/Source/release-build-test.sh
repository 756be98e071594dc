#!/bin/sh
# Checks that VLOne as ./run.sh and the README's Release build make it holds
# no test switch. The build is configured afresh in WORK as they configure it
# (Ninja, Release, every option at its default), and every translation unit
# VLOne is made of goes through the preprocessor with its own compile
# command (ninja -t commands VLOne, "-o OBJECT -c SOURCE" made "-E SOURCE"):
# none may hold "VLONE_TEST_", the prefix of the test programs' switches. The
# text that reaches the compiler is all the program's own text can come
# from, and reading it costs a fraction of building VLOne.
#   release-build-test.sh SOURCE_DIR WORK
set -u
source_dir=$1
work=$2
build=$work/build

rm -rf "$work"
mkdir -p "$work"
if ! cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "release-build-test: configuring the release build failed"
  exit 1
fi
if ! ninja -C "$build" -t commands VLOne >"$work/commands" 2>"$work/commands.err"; then
  cat "$work/commands.err"
  echo "release-build-test: ninja lists no commands for VLOne"
  exit 1
fi
grep -e ' -c ' "$work/commands" >"$work/compiles"
count=$(grep -c . "$work/compiles")
if ! grep -q -e " -c $source_dir/proj.linux/Source/main.cpp\$" "$work/compiles"; then
  echo "release-build-test: VLOne's $count compile commands do not compile proj.linux/Source/main.cpp"
  exit 1
fi

# One translation unit: its command made to preprocess, run from the build
# folder as ninja runs it; prints what is wrong and fails when its text holds
# the prefix or it does not preprocess.
cat >"$work/one.sh" <<'ONE'
#!/bin/sh
build=$1 command=$2
source=${command##* }
preprocess=$(printf '%s\n' "$command" |
             sed -E -e 's/ -MD -MT [^ ]+ -MF [^ ]+//' -e 's/ -o [^ ]+ -c ([^ ]+)$/ -E \1/')
case $preprocess in
  *" -E $source") ;;
  *) echo "release-build-test: a compile command of an unknown form: $command"; exit 1 ;;
esac
out=$(mktemp "${TMPDIR:-/tmp}/release-build-test-XXXXXX")
trap 'rm -f "$out"' EXIT
if ! (cd "$build" && sh -c "$preprocess") >"$out" 2>&1; then
  head -n 20 "$out"
  echo "release-build-test: $source does not preprocess"
  exit 1
fi
if grep -q -e VLONE_TEST_ "$out"; then
  echo "release-build-test: VLOne's $source holds test switches:"
  grep -e VLONE_TEST_ "$out" | head -n 5 | sed 's/^/    /'
  exit 1
fi
exit 0
ONE

if ! tr '\n' '\0' <"$work/compiles" |
     xargs -0 -n 1 -P "$(nproc)" sh "$work/one.sh" "$build"; then
  echo "release-build-test: FAILED: VLOne as ./run.sh builds it is not free of test switches (above)"
  exit 1
fi
echo "release-build-test: the $count translation units of VLOne (Release, default options) hold no VLONE_TEST_"
