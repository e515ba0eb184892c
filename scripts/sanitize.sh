#!/bin/sh
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own and runs it with leak detection. Any report
# (memory error, undefined behaviour, leak) fails the test that caused it,
# and any failed test fails this script.
#
#   scripts/sanitize.sh [BUILD_DIR]     default BUILD_DIR: build/sanitize
#
# Environment:
#   JOBS        parallel compile and test jobs (default: the number of cores)
#   CTEST_ARGS  more arguments for ctest, e.g. "-R XmlKit" to run a part
#   NICE        a prefix for the build, e.g. "nice -n 19" on a shared machine
#
# ccache is used when it is installed. The instrumented programs are slower
# and need more memory than the normal ones.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build/sanitize}"
jobs="${JOBS:-$(nproc)}"

launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
generator=""
if command -v ninja >/dev/null 2>&1 && [ ! -f "$dir/Makefile" ]; then
  generator="-G Ninja"
fi

# Warnings are not errors here: the instrumentation may warn where the normal
# build does not, and the normal build already holds warnings to errors.
# shellcheck disable=SC2086
cmake -S "$here" -B "$dir" $generator -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DVELT_SANITIZE=ON -DVELT_WERROR=OFF -DVELT_TESTS=ON $launcher >/dev/null
start=$(date +%s)
# shellcheck disable=SC2086
${NICE:-} cmake --build "$dir" -j "$jobs"
built=$(date +%s)
echo "sanitize: build took $((built - start)) s"

# Leaks are reported at each program's exit; the first report of any kind
# ends the program with a failure.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ -f "$here/scripts/lsan.supp" ]; then
  export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
fi

cd "$dir"
status=0
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure ${CTEST_ARGS:-} || status=$?
echo "sanitize: tests took $(($(date +%s) - built)) s"
exit "$status"
